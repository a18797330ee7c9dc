/*
 * Creates a dialog from a template, hooks child objects to its controls and answers OK and Cancel.
 * Creation yields the handle that SetupWindow needs to look up the controls. Data enters the
 * controls at the end of setup and is read back on an accepted OK.
 */
#include "ui/window/dialog.h"

#include <stdexcept>
#include <string>

#include "ui/window/application.h"

namespace ui {

const TResponseEntry<TDialog> TDialog::ResponseTable[2] = {
    {TEventKind::Command, kIdOk, &TDialog::CmOk},
    {TEventKind::Command, kIdCancel, &TDialog::CmCancel},
};

TDialog::TDialog(TWindow* parent, int resourceId, TModule* module)
    : TWindow(parent, {}, module), resourceId_(resourceId) {}

bool TDialog::Find(const TEventInfo& event) {
  return SearchResponseTable(*this, ResponseTable, event) || TWindow::Find(event);
}

THandle TDialog::PerformCreate() {
  const TModule* module = GetModule();
  const THandle parent = GetParent() != nullptr ? GetParent()->GetHandle() : nullptr;
  const THandle handle = Backend().CreateDialogWindow(
      module != nullptr ? module->GetInstance() : nullptr, resourceId_, parent, *this);
  if (handle == nullptr) {
    throw std::runtime_error("Dialog template " + std::to_string(resourceId_) + " not found");
  }
  return handle;
}

void TDialog::SetupWindow() {
  for (TWindow* child : Children()) {
    if (!child->IsBoundById()) continue;
    const THandle control = Backend().GetDialogItem(GetHandle(), child->Attr().Id);
    if (control == nullptr) {
      throw std::runtime_error("Dialog " + std::to_string(resourceId_) + " has no control " +
                               std::to_string(child->Attr().Id));
    }
    // The handle must be bound first, since edits and gauges pass it to the backend in their own
    // setup.
    child->Bind(control);
    child->SetupWindow();
  }
  TWindow::SetupWindow();
  TransferData(TTransferDirection::SetData);
}

void TDialog::CmOk() {
  // A refusal leaves the dialog open with no transfer; otherwise the controls are read before
  // Destroy takes them away.
  if (!CanClose()) return;
  TransferData(TTransferDirection::GetData);
  Destroy();
}

void TDialog::CmCancel() { Destroy(); }

}  // namespace ui
