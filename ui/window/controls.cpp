/*
 * Ties dialog controls to backend windows and moves their contents in and out. Construction only
 * records ids and limits; once a handle exists, SetupWindow passes the stored state to the
 * backend. An edit exchanges its text with a fixed-width field of the transfer buffer, while a
 * gauge remembers the interval of positions that share the picture on display and skips backend
 * calls inside it.
 */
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
    // The search stops one byte short of the field, so a field without a terminator is cut to
    // textLimit_ - 1 characters.
    const char* end = static_cast<const char*>(std::memchr(field, 0, textLimit_ - 1));
    const std::size_t length =
        end != nullptr ? static_cast<std::size_t>(end - field) : textLimit_ - 1;
    SetText(std::string(field, length));
  } else {
    const std::string text = GetText(textLimit_ - 1);
    // Clearing the whole field first supplies the terminator and wipes what a longer earlier text
    // left behind.
    std::memset(field, 0, textLimit_);
    std::memcpy(field, text.data(), text.size());
  }
  return textLimit_;
}

TButton::TButton(TWindow* parent, int resourceId, TModule* module)
    : TControl(parent, resourceId, module) {}

TGauge::TGauge(TWindow* parent, int resourceId, TModule* module)
    : TControl(parent, resourceId, module) {}

void TGauge::SetupWindow() { DrawAnew(); }

std::int64_t TGauge::PictureOf(std::int32_t low, std::int32_t high, const TGaugeSteps& steps,
                               std::int32_t value) {
  if (steps.Pixels <= 0) return value;
  // -1 keeps the empty bar apart from a value just above low whose filled part rounds to 0.
  if (value <= low) return -1;
  // At most 2^32 * 2^20: no overflow in 64 bits.
  const std::int64_t pixels = std::min(steps.Pixels, 1 << 20);
  const std::int64_t span = static_cast<std::int64_t>(high) - low;
  const std::int64_t above = static_cast<std::int64_t>(value) - low;
  const std::int64_t filled = steps.Nearest ? (above * pixels + span / 2) / span : above * pixels / span;
  const std::int64_t block = std::max(steps.Block, 1);
  // Rounds up to whole blocks: 100 filled pixels in blocks of 8 give (100 + 7) / 8 = 13.
  return (filled + block - 1) / block;
}

void TGauge::DrawAnew() {
  if (GetHandle() == nullptr) return;
  Backend().SetGaugeRange(GetHandle(), low_, high_);
  Backend().SetGaugeValue(GetHandle(), value_);
  steps_ = Backend().GetGaugeSteps(GetHandle());
  NoteDrawn();
}

void TGauge::NoteDrawn() {
  const std::int64_t drawn = PictureOf(low_, high_, steps_, value_);
  // PictureOf never falls as the value rises: the positions of one picture
  // are an interval, found by halving. `first` and `last` show `drawn`;
  // `before` and `after` do not (or lie outside the limits).
  const auto shows = [this, drawn](std::int64_t position) {
    return PictureOf(low_, high_, steps_, static_cast<std::int32_t>(position)) == drawn;
  };
  // 64 bits let the bounds lie one outside the limits even at the ends of the 32-bit range. With
  // limits 0 and 100, 10 pixels, blocks of 1, no rounding to nearest and value 25, the picture is
  // 2 and the searches end at 20 and 29.
  std::int64_t before = std::int64_t{low_} - 1;
  std::int64_t first = value_;
  while (first - before > 1) {
    const std::int64_t middle = before + (first - before) / 2;
    (shows(middle) ? first : before) = middle;
  }
  std::int64_t last = value_;
  std::int64_t after = std::int64_t{high_} + 1;
  while (after - last > 1) {
    const std::int64_t middle = last + (after - last) / 2;
    (shows(middle) ? last : after) = middle;
  }
  drawnFrom_ = static_cast<std::int32_t>(first);
  drawnTo_ = static_cast<std::int32_t>(last);
}

void TGauge::SetRange(std::int32_t low, std::int32_t high) {
  assert(low < high);
  low_ = low;
  high_ = high;
  value_ = std::clamp(value_, low_, high_);
  DrawAnew();
}

void TGauge::SetValue(std::int32_t value) {
  // Stored even without a window, so that SetupWindow can draw it later.
  value_ = std::clamp(value, low_, high_);
  if (GetHandle() == nullptr) return;
  if (value_ >= drawnFrom_ && value_ <= drawnTo_) return;  // the same picture
  Backend().SetGaugeValue(GetHandle(), value_);
  NoteDrawn();
}

}  // namespace ui
