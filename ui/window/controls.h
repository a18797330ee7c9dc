// Controls bound by id to the controls a dialog template creates.
#ifndef LZWCONV_UI_WINDOW_CONTROLS_H
#define LZWCONV_UI_WINDOW_CONTROLS_H

#include <cstdint>
#include <string>

#include "ui/window/window.h"

namespace ui {

// A control of a template, found in its parent dialog by `resourceId` when
// the dialog is set up.
class TControl : public TWindow {
 public:
  TControl(TWindow* parent, int resourceId, TModule* module = nullptr);
};

// A single-line edit. `textLimit` counts the terminator, as the transfer
// buffer's field does: the text holds at most textLimit - 1 characters.
class TEdit : public TControl {
 public:
  TEdit(TWindow* parent, int resourceId, unsigned textLimit, TModule* module = nullptr);

  unsigned GetTextLimit() const { return textLimit_; }

 protected:
  void SetupWindow() override;
  std::size_t Transfer(void* buffer, TTransferDirection direction) override;

 private:
  unsigned textLimit_;
};

// A push button; it takes no part in the transfer.
class TButton : public TControl {
 public:
  TButton(TWindow* parent, int resourceId, TModule* module = nullptr);
};

// A horizontal progress gauge. Its limits and position are 32-bit signed,
// 0, 100 and 0 at the start; the position is kept within the limits, and the
// part (position - low) / (high - low) of the bar is filled from the left.
//
// The display follows every change at once, but the backend is asked to draw
// only when the picture changes: a conversion moves the position once per
// chunk, tens of thousands of times per file, while the bar is a few hundred
// pixels long.
class TGauge : public TControl {
 public:
  TGauge(TWindow* parent, int resourceId, TModule* module = nullptr);

  // `low` must be below `high`. Draws the bar anew.
  void SetRange(std::int32_t low, std::int32_t high);
  void GetRange(std::int32_t& low, std::int32_t& high) const {
    low = low_;
    high = high_;
  }
  // Clamps into the limits and stores the position; the display is brought
  // up to date at once, which draws only when the filled part changes.
  void SetValue(std::int32_t value);
  std::int32_t GetValue() const { return value_; }

  // What the bar shows for `value` within the limits, as a number: equal
  // numbers, equal pictures. The pixels filled, or the blocks, as `steps`
  // says, with the empty bar apart (a bar may draw a sliver for any value
  // above low). Without a known length, the value itself.
  static std::int64_t PictureOf(std::int32_t low, std::int32_t high, const TGaugeSteps& steps,
                                std::int32_t value);

 protected:
  void SetupWindow() override;

 private:
  void DrawAnew();
  // Notes what was drawn for value_: the positions that show the same
  // picture.
  void NoteDrawn();

  std::int32_t low_ = 0;
  std::int32_t high_ = 100;
  std::int32_t value_ = 0;
  TGaugeSteps steps_;        // the backend's, read when drawing anew
  // The positions whose picture is the one last drawn: SetValue runs once
  // per chunk of a conversion, and most calls need no more than these two
  // comparisons.
  std::int32_t drawnFrom_ = 0;
  std::int32_t drawnTo_ = 0;
};

}  // namespace ui

#endif  // LZWCONV_UI_WINDOW_CONTROLS_H
