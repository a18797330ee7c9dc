// The converter dialog: the whole working surface of the converter window.
// Select picks a file, Convert restores it when its name ends in ".lzw" (any
// case) and compresses it otherwise, Exit ends the program. It serves the
// file operations through the four dialog services.
#ifndef LZWCONV_UI_CONVERTER_DIALOG_H
#define LZWCONV_UI_CONVERTER_DIALOG_H

#include <cstdint>
#include <string>

#include "ui/dialog_services.h"
#include "ui/window/controls.h"
#include "ui/window/dialog.h"

namespace converter {

// Resource ids of the template (ui/resources/lzwconv.rc).
inline constexpr int kConverterDialogId = 2000;
inline constexpr int kIdConvert = 1;  // the OK id
inline constexpr int kIdExit = 2;     // the cancel id
inline constexpr int kIdPathBox = 101;
inline constexpr int kIdSelect = 102;
inline constexpr int kIdInfoText = 103;
inline constexpr int kIdGauge = 104;

// The path box's text limit, terminator included, and the Open-file
// dialog's room for a path, terminator included.
inline constexpr unsigned kPathBoxLimit = 255;
inline constexpr std::size_t kOpenFileBuffer = 254;

}  // namespace converter

// The dialog's transfer record: the path box's text, all zero at the start.
struct TConverterTransfer {
  char PathText[converter::kPathBoxLimit];
};

class TConverterDlgClient : public ui::TDialog, public lzw::DialogServices {
 public:
  TConverterDlgClient(ui::TWindow* parent, int resourceId = converter::kConverterDialogId,
                      ui::TModule* module = nullptr);
  ~TConverterDlgClient() override;

  // Select: clears the path box, disables Convert, moves the gauge to 0, and
  // runs the Open-file dialog; a chosen file goes into the path box and
  // enables Convert.
  void CmSelect();
  // Convert: restores or compresses the path box's file by its name.
  void CmConvert();

  // The dialog services.
  std::string GetSelectedPath() override;
  // low not below high makes high low + 1. Limits within 32 bits go to the
  // gauge as they are; wider ones are mapped onto 0 .. (high - low) >> s,
  // with the least shift s that fits.
  void SetProgressRange(std::int64_t low, std::int64_t high) override;
  // Clamped into the range; a gauge position that does not change does
  // nothing, any other is drawn at once.
  void SetProgressPosition(std::int64_t value) override;
  void ShowMessage(const std::string& text) override;

  void CompressFile();
  void RestoreFile();

  // The bound controls, for the program's tests.
  const ui::TEdit& PathBox() const { return *pathBox_; }
  const ui::TButton& ConvertButton() const { return *convertButton_; }
  const ui::TGauge& Gauge() const { return *gauge_; }

  // The process-wide transfer record.
  static TConverterTransfer& TransferRecord();

 protected:
  bool Find(const ui::TEventInfo& event) override;

 private:
  static const ui::TResponseEntry<TConverterDlgClient> ResponseTable[2];

  std::int32_t GaugeValueFor(std::int64_t value) const;

  ui::TEdit* pathBox_;
  ui::TButton* convertButton_;
  ui::TGauge* gauge_;
  // The range the services were given, after the low + 1 rule, and how it
  // maps onto the gauge.
  std::int64_t low_ = 0;
  std::int64_t high_ = 100;
  std::int64_t offset_ = 0;
  int shift_ = 0;
};

#endif  // LZWCONV_UI_CONVERTER_DIALOG_H
