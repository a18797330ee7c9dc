// A fake of the four dialog services that records every call in order, so a
// test can check the exact sequence of progress calls and the one message.
#ifndef LZWCONV_TESTS_RECORDING_SERVICES_H
#define LZWCONV_TESTS_RECORDING_SERVICES_H

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "ui/dialog_services.h"

namespace lzw::testing {

struct ServiceCall {
  enum class Kind { Range, Position, Message };
  Kind kind;
  std::int64_t a = 0;
  std::int64_t b = 0;
  std::string text;

  static ServiceCall Range(std::int64_t low, std::int64_t high) {
    return {Kind::Range, low, high, {}};
  }
  static ServiceCall Position(std::int64_t value) { return {Kind::Position, value, 0, {}}; }
  static ServiceCall Message(std::string text) { return {Kind::Message, 0, 0, std::move(text)}; }
  bool operator==(const ServiceCall&) const = default;
};
std::ostream& operator<<(std::ostream& out, const ServiceCall& call);

class RecordingServices final : public DialogServices {
 public:
  explicit RecordingServices(std::string path) : path_(std::move(path)) {}

  std::string GetSelectedPath() override { return path_; }
  void SetProgressRange(std::int64_t low, std::int64_t high) override;
  void SetProgressPosition(std::int64_t value) override;
  void ShowMessage(const std::string& text) override;

  const std::vector<ServiceCall>& calls() const { return calls_; }
  std::vector<std::string> Messages() const;
  std::vector<std::int64_t> Positions() const;

 private:
  std::string path_;
  std::vector<ServiceCall> calls_;
};

}  // namespace lzw::testing

#endif  // LZWCONV_TESTS_RECORDING_SERVICES_H
