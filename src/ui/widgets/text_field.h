// A single-line text field: typing, selection with Shift, Backspace and Delete, paste,
// a maximum length in characters, a blinking caret and a password mode that shows dots.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/gfx/text.h"
#include "ui/widgets/base.h"

namespace vxo::ui::widgets {

class TextField : public Base, public Focusable, public Ticker, public PasteTarget {
 public:
  TextField(gfx::Rect bounds, bool password);

  void Draw(gfx::Canvas& canvas) const override;
  gfx::Cursor Cursor() const override { return gfx::CursorText; }

  // Replaces the text: caret at the end, no selection.
  void SetText(std::string_view text);
  std::string Text() const;
  void SetAlign(gfx::Align a) { align_ = a; }
  // In characters; 0 or less for no limit.
  void SetMaxLength(int n) { maxLength_ = n; }

  // Replaces the selection with as much of `text` as fits; true when the text changed.
  // Works whether or not the field is focused.
  bool Insert(std::string_view text);
  // Line feeds, carriage returns and tabs are dropped; false when nothing is left or the
  // field is not focused.
  bool Paste(std::string_view text) override;
  bool Key(int key, gfx::KeyModifiers mods) override;
  bool Char(char32_t c) override;
  // Flips the caret's blink every 500 ms while focused.
  bool Tick(TimePoint now) override;
  void SetFocused(bool on) override;
  bool Focused() const override { return focused_; }

  int Caret() const { return caret_; }
  // The selection's anchor; −1 for none.
  int SelectionStart() const { return selStart_; }
  bool BlinkOn() const { return blinkOn_; }

  std::function<void()> OnSubmit;
  std::function<void()> OnChange;

 private:
  bool hasSelection() const { return selStart_ >= 0 && selStart_ != caret_; }
  // Deletes the selection, caret at its start; false when there was none.
  bool deleteSelection();
  bool insertRunes(std::u32string runes);
  // Moves the caret to `p` by the caret rule.
  bool moveCaret(int p, gfx::KeyModifiers mods);
  void restartBlink();
  void changed() const;
  // What is drawn: the text, or one dot per character.
  std::string shown(size_t upTo) const;

  std::u32string runes_;
  int caret_ = 0;
  int selStart_ = -1;
  bool password_;
  bool focused_ = false;
  bool blinkOn_ = true;
  TimePoint lastTick_;
  char32_t pendingSurrogate_ = 0;
  gfx::Align align_ = gfx::AlignLeft;
  int maxLength_ = 0;
};

std::shared_ptr<TextField> NewTextField(gfx::Rect bounds, bool password);

}  // namespace vxo::ui::widgets
