/*
 * Turns two buttons into one conversion at a time: Select puts a path into the path box and
 * enables Convert, and Convert passes the dialog itself to a file operation, which calls back for
 * the path, the progress and the closing message. The path box carries the choice from one command
 * to the other. SetProgressRange stores the mapping that GaugeValueFor applies to later positions,
 * so a range has to be set before the positions that belong to it.
 */
#include "ui/converter_dialog.h"

#include <algorithm>
#include <limits>

#include "ui/file_operations.h"
#include "container/format/names.h"
#include "ui/window/application.h"

using namespace converter;

namespace {
constexpr std::int64_t kGaugeMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kGaugeMax = std::numeric_limits<std::int32_t>::max();
}  // namespace

const ui::TResponseEntry<TConverterDlgClient> TConverterDlgClient::ResponseTable[2] = {
    {ui::TEventKind::Command, kIdSelect, &TConverterDlgClient::CmSelect},
    {ui::TEventKind::Command, kIdConvert, &TConverterDlgClient::CmConvert},
};

// Built on the first call and kept until the program ends, so the address handed to
// SetTransferBuffer outlives each dialog.
TConverterTransfer& TConverterDlgClient::TransferRecord() {
  static TConverterTransfer record{};
  return record;
}

TConverterDlgClient::TConverterDlgClient(ui::TWindow* parent, int resourceId, ui::TModule* module)
    : ui::TDialog(parent, resourceId, module),
      pathBox_(new ui::TEdit(this, kIdPathBox, kPathBoxLimit)),
      convertButton_(new ui::TButton(this, kIdConvert)),
      gauge_(new ui::TGauge(this, kIdGauge)) {
  SetTransferBuffer(&TransferRecord());
}

TConverterDlgClient::~TConverterDlgClient() { Destroy(); }

// The own table goes first; an id without an entry in it, such as kIdExit, falls through to
// TDialog.
bool TConverterDlgClient::Find(const ui::TEventInfo& event) {
  return ui::SearchResponseTable(*this, ResponseTable, event) || ui::TDialog::Find(event);
}

void TConverterDlgClient::CmSelect() {
  pathBox_->SetText("");
  convertButton_->EnableWindow(false);
  // Clamped into the range the last conversion left, or the initial 0 to 100.
  SetProgressPosition(0);

  ui::TOpenFileRequest request;
  request.Owner = GetHandle();
  request.Filters = {{"All files", "*.*"}, {"LZW files", "*.lzw"}};
  request.FilterIndex = 1;
  request.BufferSize = kOpenFileBuffer;
  request.Flags = ui::kOfnFileMustExist | ui::kOfnHideReadOnly | ui::kOfnNoReadOnlyReturn;
  // Returning here leaves the box empty and Convert disabled, as set above.
  if (!ui::Backend().RunOpenFileDialog(request)) return;  // cancelled, or too long

  pathBox_->SetText(request.Path);
  convertButton_->EnableWindow(true);
}

void TConverterDlgClient::CmConvert() {
  const std::string path = pathBox_->GetText(kPathBoxLimit - 1);
  if (lzw::IsContainerName(path)) {
    RestoreFile();
  } else {
    CompressFile();
  }
}

std::string TConverterDlgClient::GetSelectedPath() { return pathBox_->GetText(kPathBoxLimit - 1); }

void TConverterDlgClient::SetProgressRange(std::int64_t low, std::int64_t high) {
  if (low >= high) high = low + 1;
  low_ = low;
  high_ = high;
  if (low >= kGaugeMin && high <= kGaugeMax) {
    offset_ = 0;
    shift_ = 0;
    gauge_->SetRange(static_cast<std::int32_t>(low), static_cast<std::int32_t>(high));
    return;
  }
  offset_ = low;
  // Subtracted unsigned, since high - low can overflow 64 signed bits. For 0 to 4294967295 the
  // shift becomes 1 and the gauge gets 0 to 2147483647; position 3000000000 then shows as
  // 1500000000.
  const auto span = static_cast<std::uint64_t>(high) - static_cast<std::uint64_t>(low);
  shift_ = 0;
  while ((span >> shift_) > static_cast<std::uint64_t>(kGaugeMax)) ++shift_;
  gauge_->SetRange(0, static_cast<std::int32_t>(span >> shift_));
}

std::int32_t TConverterDlgClient::GaugeValueFor(std::int64_t value) const {
  const std::int64_t clamped = std::clamp(value, low_, high_);
  // Both are 0 just for a range passed on unchanged: a wide range that starts at 0 has a shift of
  // at least 1.
  if (offset_ == 0 && shift_ == 0) return static_cast<std::int32_t>(clamped);
  const auto above = static_cast<std::uint64_t>(clamped) - static_cast<std::uint64_t>(offset_);
  return static_cast<std::int32_t>(above >> shift_);
}

void TConverterDlgClient::SetProgressPosition(std::int64_t value) {
  const std::int32_t position = GaugeValueFor(value);
  if (position == gauge_->GetValue()) return;
  gauge_->SetValue(position);
  // The conversion runs inside the Convert command: let the windows repaint
  // while user input waits.
  if (ui::TApplication* app = GetApplication()) app->PumpWaitingMessages();
}

void TConverterDlgClient::ShowMessage(const std::string& text) { ShowMessageBox(text); }

void TConverterDlgClient::CompressFile() { lzw::CompressFile(*this); }

void TConverterDlgClient::RestoreFile() { lzw::RestoreFile(*this); }
