// The window layer's backend on Qt 6 Widgets, for Linux.
//
// Frames are top-level QWidgets; a dialog is a QDialog made a plain child of
// its frame, with its controls built from the template table generated from
// ui/resources/lzwconv.rc. Dialog units become pixels through the dialog
// font's average character width and height, as on Windows. The Open-file
// dialog is the desktop's where Qt's platform theme offers one (GTK's on
// GNOME, the file chooser portal in a sandbox), else Qt's own, as under a
// plain X server, where the tests drive it; on Linux its "*.*" pattern
// matches every file, names without a dot included.
#ifndef LZWCONV_UI_QT_QT_BACKEND_H
#define LZWCONV_UI_QT_QT_BACKEND_H

#include <QFont>
#include <QRect>
#include <QString>
#include <QWidget>
#include <exception>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ui/window/backend.h"
#include "ui/window/resource_script.h"

namespace ui::qt {

// Dialog base units in pixels: the font's average character width and its
// height. A horizontal dialog unit is X / 4 pixels, a vertical one Y / 8.
struct TBaseUnits {
  int X = 0;
  int Y = 0;
};

// The font a template names, or the nearest the system has: "MS Sans Serif"
// is not on Linux, so a sans-serif font of the same point size stands in.
QFont DialogFont(const TDialogTemplate& dialog);
// The families that stand in for a template's font that the system lacks,
// in order of preference.
const std::vector<std::string>& DialogFontStandIns();
TBaseUnits BaseUnitsFor(const QFont& font);
// A template rectangle in pixels (position and size converted separately,
// each rounded to the nearest pixel, as Windows does).
QRect DialogUnitsToPixels(const TBaseUnits& units, int x, int y, int width, int height);

inline QWidget* WidgetOf(THandle handle) { return reinterpret_cast<QWidget*>(handle); }
inline THandle HandleOf(QWidget* widget) { return reinterpret_cast<THandle>(widget); }

class QtBackend : public TBackend {
 public:
  QtBackend();
  ~QtBackend() override;
  QtBackend(const QtBackend&) = delete;
  QtBackend& operator=(const QtBackend&) = delete;

  int RunMessageLoop() override;
  void PostQuit(int code) override;
  void ProcessNonInputEvents() override;

  THandle CreateFrame(const TFrameParams& params, TWindowEvents& events) override;
  THandle CreateDialogWindow(TInstance instance, int resourceId, THandle parent,
                             TWindowEvents& events) override;
  THandle GetDialogItem(THandle dialog, int id) override;
  void DestroyWindow(THandle window) override;
  void PostClose(THandle window) override;

  void ShowWindow(THandle window, int showState) override;
  void SetText(THandle window, const std::string& text) override;
  std::string GetText(THandle window, std::size_t maxChars) override;
  void EnableWindow(THandle window, bool enable) override;
  bool IsWindowEnabled(THandle window) override;
  TSize GetWindowSize(THandle window) override;
  void SetClientSize(THandle frame, TSize client) override;
  bool SetIcon(THandle frame, TInstance instance, int resourceId, bool smallIcon) override;

  void LimitText(THandle edit, int maxChars) override;
  void SetGaugeRange(THandle gauge, std::int32_t low, std::int32_t high) override;
  void SetGaugeValue(THandle gauge, std::int32_t value) override;
  TGaugeSteps GetGaugeSteps(THandle gauge) override;

  void ShowMessageBox(THandle owner, const std::string& text, const std::string& caption,
                  std::uint32_t type) override;
  bool RunOpenFileDialog(TOpenFileRequest& request) override;

  // Runs `call` (a call into the portable side) so that an exception from it
  // ends every running loop and comes out of RunMessageLoop instead of
  // crossing Qt's event dispatch.
  template <class F>
  void Guarded(F&& call) {
    try {
      call();
    } catch (...) {
      Fail(std::current_exception());
    }
  }

  // Is `widget` a window or control this backend made and has not destroyed?
  bool IsLive(const QWidget* widget) const { return live_.count(widget) != 0; }

 private:
  // One run of the Open-file dialog: the chosen path; empty when a choice
  // was refused and the dialog is to run again, starting in `folder`;
  // nothing when it ended without a file.
  std::optional<std::string> RunOpenFileDialogOnce(const TOpenFileRequest& request, QString& folder);
  void Fail(std::exception_ptr failure);
  void RethrowPending();
  QWidget* Live(THandle handle) const;

  std::set<const QWidget*> live_;
  std::exception_ptr pending_;
  std::optional<int> quitBeforeLoop_;
  bool looping_ = false;
};

// The backend of the running program (null when none).
QtBackend* CurrentQtBackend();

}  // namespace ui::qt

#endif  // LZWCONV_UI_QT_QT_BACKEND_H
