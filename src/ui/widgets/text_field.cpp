// Editing of the text field; drawing is in text_field_draw.cpp.
#include "ui/widgets/text_field.h"

#include <algorithm>

#include "base/utf8.h"

namespace vxo::ui::widgets {

namespace {

constexpr auto kBlink = std::chrono::milliseconds(500);
constexpr int kKeyA = 65;

bool isSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// Malformed bytes become U+FFFD instead of being dropped. The loop ends only if Decode reports a
// size of at least 1 for non-empty input.
std::u32string decode(std::string_view s) {
  std::u32string out;
  while (!s.empty()) {
    auto d = utf8::Decode(s);
    out.push_back(d.rune == utf8::kInvalid ? U'\uFFFD' : d.rune);
    s.remove_prefix(d.size);
  }
  return out;
}

}  // namespace

TextField::TextField(gfx::Rect bounds, bool password) : Base(bounds), password_(password), lastTick_(Clock::now()) {}

// Neither applies maxLength_ nor calls OnChange, unlike the editing methods.
void TextField::SetText(std::string_view text) {
  runes_ = decode(text);
  caret_ = static_cast<int>(runes_.size());
  selStart_ = -1;
}

std::string TextField::Text() const {
  std::string out;
  for (char32_t r : runes_) utf8::Append(out, r);
  return out;
}

void TextField::restartBlink() {
  blinkOn_ = true;
  lastTick_ = Clock::now();
}

void TextField::changed() const {
  if (OnChange) {
    auto cb = OnChange;  // the callback may replace itself
    cb();
  }
}

bool TextField::deleteSelection() {
  if (!hasSelection()) return false;
  int lo = std::min(selStart_, caret_), hi = std::max(selStart_, caret_);
  runes_.erase(static_cast<size_t>(lo), static_cast<size_t>(hi - lo));
  caret_ = lo;
  selStart_ = -1;
  return true;
}

bool TextField::insertRunes(std::u32string runes) {
  // The selection goes first, so that its characters count as room: "abc" with a limit of 3 and
  // one character selected can take one new one.
  bool deleted = deleteSelection();
  if (maxLength_ > 0) {
    // SetText may have stored more than the limit; without the max, a negative difference would
    // become a huge size_t.
    size_t room = static_cast<size_t>(std::max(0, maxLength_ - static_cast<int>(runes_.size())));
    if (runes.size() > room) runes.resize(room);
  }
  runes_.insert(static_cast<size_t>(caret_), runes);
  caret_ += static_cast<int>(runes.size());
  restartBlink();
  // Removing a selection counts as a change even when nothing is inserted.
  bool any = deleted || !runes.empty();
  if (any) changed();
  return any;
}

bool TextField::Insert(std::string_view text) { return insertRunes(decode(text)); }

bool TextField::Paste(std::string_view text) {
  if (!focused_ || !Enabled()) return false;
  std::string kept;
  // Filtering byte by byte cannot split a character, since the bytes of multi-byte UTF-8 sequences
  // are all 0x80 or above.
  for (char c : text)
    if (c != '\n' && c != '\r' && c != '\t') kept.push_back(c);
  if (kept.empty()) return false;
  // The result is ignored: a paste into a full field still returns true.
  Insert(kept);
  return true;
}

bool TextField::Char(char32_t c) {
  if (!focused_ || !Enabled()) return false;
  if (!isSurrogate(c)) {
    pendingSurrogate_ = 0;
    if (c <= 31 || c == 127 || c > 0x10FFFF) return false;
    return insertRunes(std::u32string(1, c));
  }
  if (pendingSurrogate_ >= 0xD800 && pendingSurrogate_ <= 0xDBFF && c >= 0xDC00) {
    // Joins UTF-16 halves: 0xD83D and 0xDE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    char32_t full = 0x10000 + ((pendingSurrogate_ - 0xD800) << 10) + (c - 0xDC00);
    pendingSurrogate_ = 0;
    return insertRunes(std::u32string(1, full));
  }
  // A low half is kept too, but the range check above never accepts it as a first half.
  pendingSurrogate_ = c;
  return false;
}

bool TextField::moveCaret(int p, gfx::KeyModifiers mods) {
  p = std::clamp(p, 0, static_cast<int>(runes_.size()));
  bool shift = mods.Has(gfx::ModShift);
  // A plain move that goes nowhere still drops the selection, though it returns false. With Shift
  // the code goes on, so an anchor is set even at the edge.
  if (p == caret_ && !shift) {
    selStart_ = -1;
    return false;
  }
  if (!shift)
    selStart_ = -1;
  else if (selStart_ < 0)
    selStart_ = caret_;
  caret_ = p;
  restartBlink();
  return true;
}

bool TextField::Key(int key, gfx::KeyModifiers mods) {
  if (!focused_ || !Enabled()) return false;
  int len = static_cast<int>(runes_.size());
  switch (key) {
    case kKeyA:
      if (!mods.Has(gfx::ModCtrl) || runes_.empty()) return false;
      selStart_ = 0;
      caret_ = len;
      restartBlink();
      return true;
    case gfx::vk::Back:
      if (!deleteSelection()) {
        if (caret_ == 0) return false;
        runes_.erase(static_cast<size_t>(caret_ - 1), 1);
        --caret_;
      }
      restartBlink();
      changed();
      return true;
    case gfx::vk::Delete:
      if (!deleteSelection()) {
        if (caret_ == len) return false;
        runes_.erase(static_cast<size_t>(caret_), 1);
      }
      restartBlink();
      changed();
      return true;
    case gfx::vk::Return:
      // The key counts as used with or without a handler. The copy keeps the running function
      // alive if the handler replaces OnSubmit.
      if (OnSubmit) {
        auto cb = OnSubmit;
        cb();
      }
      return true;
    case gfx::vk::End:
      return moveCaret(len, mods);
    case gfx::vk::Home:
      return moveCaret(0, mods);
    case gfx::vk::Left:
      return moveCaret(caret_ - 1, mods);
    case gfx::vk::Right:
      return moveCaret(caret_ + 1, mods);
    default:
      return false;
  }
}

bool TextField::Tick(TimePoint now) {
  // A long gap gives one flip, not several, because the next interval is counted from `now`.
  if (!focused_ || now - lastTick_ < kBlink) return false;
  blinkOn_ = !blinkOn_;
  lastTick_ = now;
  return true;
}

void TextField::SetFocused(bool on) {
  focused_ = on;
  restartBlink();
  // Otherwise a half typed before the focus change could join one typed after it.
  pendingSurrogate_ = 0;
  if (!on) selStart_ = -1;
}

std::shared_ptr<TextField> NewTextField(gfx::Rect bounds, bool password) {
  return std::make_shared<TextField>(bounds, password);
}

}  // namespace vxo::ui::widgets
