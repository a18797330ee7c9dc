/*
 * Appends each progress or message call to one log, calls_, which Messages and Positions then
 * filter without changing it, so their results keep the order of the calls.
 */
#include "support/recording_services.h"

namespace lzw::testing {

std::ostream& operator<<(std::ostream& out, const ServiceCall& call) {
  switch (call.kind) {
    case ServiceCall::Kind::Range: return out << "Range(" << call.a << ", " << call.b << ")";
    case ServiceCall::Kind::Position: return out << "Position(" << call.a << ")";
    case ServiceCall::Kind::Message: return out << "Message(\"" << call.text << "\")";
  }
  // Reached only if kind holds none of the three enumerators; nothing is printed then.
  return out;
}

void RecordingServices::SetProgressRange(std::int64_t low, std::int64_t high) {
  calls_.push_back(ServiceCall::Range(low, high));
}

void RecordingServices::SetProgressPosition(std::int64_t value) {
  calls_.push_back(ServiceCall::Position(value));
}

void RecordingServices::ShowMessage(const std::string& text) {
  calls_.push_back(ServiceCall::Message(text));
}

std::vector<std::string> RecordingServices::Messages() const {
  std::vector<std::string> out;
  for (const ServiceCall& call : calls_) {
    if (call.kind == ServiceCall::Kind::Message) out.push_back(call.text);
  }
  return out;
}

std::vector<std::int64_t> RecordingServices::Positions() const {
  std::vector<std::int64_t> out;
  for (const ServiceCall& call : calls_) {
    // Range calls fill a as well, with their low end, so the kind decides what counts as a
    // position.
    if (call.kind == ServiceCall::Kind::Position) out.push_back(call.a);
  }
  return out;
}

}  // namespace lzw::testing
