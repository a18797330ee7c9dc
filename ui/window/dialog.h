// TDialog: a modeless dialog built from a dialog template of the module's
// resources, with its controls bound to objects by id.
#ifndef LZWCONV_UI_WINDOW_DIALOG_H
#define LZWCONV_UI_WINDOW_DIALOG_H

#include "ui/window/window.h"

namespace ui {

class TDialog : public TWindow {
 public:
  TDialog(TWindow* parent, int resourceId, TModule* module = nullptr);

  int GetResourceId() const { return resourceId_; }

  // The standard buttons: OK copies the controls back into the transfer
  // buffer and destroys the window; cancel destroys it.
  void CmOk();
  void CmCancel();

 protected:
  bool Find(const TEventInfo& event) override;
  THandle PerformCreate() override;
  // Binds the child objects to the template's controls by id, sets each up,
  // then copies the transfer buffer into them.
  void SetupWindow() override;

 private:
  static const TResponseEntry<TDialog> ResponseTable[2];
  int resourceId_;
};

}  // namespace ui

#endif  // LZWCONV_UI_WINDOW_DIALOG_H
