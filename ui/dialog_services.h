// The four services through which the converter dialog's file operations
// reach the dialog (or a test's stand-in for it).
#ifndef LZWCONV_UI_DIALOG_SERVICES_H
#define LZWCONV_UI_DIALOG_SERVICES_H

#include <cstdint>
#include <string>

namespace lzw {

class DialogServices {
 public:
  virtual ~DialogServices() = default;
  // The path of the file to convert.
  virtual std::string GetSelectedPath() = 0;
  // The range of the progress positions that follow. Values are byte or chunk
  // counts, unscaled, and reach up to 2^32 - 1: fitting them onto a gauge is
  // the provider's business.
  virtual void SetProgressRange(std::int64_t low, std::int64_t high) = 0;
  virtual void SetProgressPosition(std::int64_t value) = 0;
  // Shows the operation's one message ("Done!" or the first failure's text)
  // and returns when the user has seen it.
  virtual void ShowMessage(const std::string& text) = 0;
};

}  // namespace lzw

#endif  // LZWCONV_UI_DIALOG_SERVICES_H
