#include "ui/window/controls.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace ui {

TControl::TControl(TWindow* parent, int resourceId, TModule* module)
    : TWindow(parent, {}, module) {
  Attr().Id = resourceId;
  SetBoundById();
}

TEdit::TEdit(TWindow* parent, int resourceId, unsigned textLimit, TModule* module)
    : TControl(parent, resourceId, module), textLimit_(textLimit) {
  assert(textLimit > 0);
}

void TEdit::SetupWindow() {
  Backend().LimitText(GetHandle(), static_cast<int>(textLimit_) - 1);
}

std::size_t TEdit::Transfer(void* buffer, TTransferDirection direction) {
  auto* field = static_cast<char*>(buffer);
  if (direction == TTransferDirection::SetData) {
    const char* end = static_cast<const char*>(std::memchr(field, 0, textLimit_ - 1));
    const std::size_t length =
        end != nullptr ? static_cast<std::size_t>(end - field) : textLimit_ - 1;
    SetText(std::string(field, length));
  } else {
    const std::string text = GetText(textLimit_ - 1);
    std::memset(field, 0, textLimit_);
    std::memcpy(field, text.data(), text.size());
  }
  return textLimit_;
}

TButton::TButton(TWindow* parent, int resourceId, TModule* module)
    : TControl(parent, resourceId, module) {}

TGauge::TGauge(TWindow* parent, int resourceId, TModule* module)
    : TControl(parent, resourceId, module) {}

void TGauge::SetupWindow() {
  Backend().SetGaugeRange(GetHandle(), low_, high_);
  Backend().SetGaugeValue(GetHandle(), value_);
}

void TGauge::SetRange(std::int32_t low, std::int32_t high) {
  assert(low < high);
  low_ = low;
  high_ = high;
  value_ = std::clamp(value_, low_, high_);
  if (GetHandle() != nullptr) {
    Backend().SetGaugeRange(GetHandle(), low_, high_);
    Backend().SetGaugeValue(GetHandle(), value_);
  }
}

void TGauge::SetValue(std::int32_t value) {
  value_ = std::clamp(value, low_, high_);
  if (GetHandle() != nullptr) Backend().SetGaugeValue(GetHandle(), value_);
}

}  // namespace ui
