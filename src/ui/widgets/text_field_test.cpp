// Text fields: the editing rules as tables of key, character and paste steps, the blink,
// focus, and what is drawn.
#include "ui/widgets/text_field.h"

#include <gtest/gtest.h>

#include "ui/widgets/widgets_testing.h"

namespace vxo::ui::widgets {
namespace {

using namespace std::chrono_literals;
namespace vk = gfx::vk;

// These bits go straight into gfx::KeyModifiers, so they have to agree with gfx::ModShift and
// gfx::ModCtrl.
constexpr unsigned kNone = 0, kShift = 1, kCtrl = 2;

// One call on the field and the result it must return. `kind` picks the method and which of the
// other members are read; the rest keep their empty values.
struct Op {
  enum Kind { Key, Char, Paste, Insert } kind;
  int key = 0;
  unsigned mods = 0;
  char32_t ch = 0;
  std::string text;
  bool want = false;  // the operation's result
};
// These builders fill Op by position, so a change to the order of its members has to be repeated
// in all four.
Op key(int k, unsigned mods, bool want) { return {Op::Key, k, mods, 0, {}, want}; }
Op ch(char32_t c, bool want) { return {Op::Char, 0, 0, c, {}, want}; }
Op paste(std::string t, bool want) { return {Op::Paste, 0, 0, 0, std::move(t), want}; }
Op insert(std::string t, bool want) { return {Op::Insert, 0, 0, 0, std::move(t), want}; }

// A starting text, the operations applied to it in order, and the state expected once the last one
// has run.
struct Case {
  const char* name;
  std::string start;  // set with SetText: caret at the end
  // Set after the starting text, which is therefore not cut to it; 0 means no limit.
  int maxLength;
  std::vector<Op> ops;
  std::string text;
  int caret;
  int anchor;   // SelectionStart afterwards
  int changes;  // OnChange calls
};

// clang-format off
const Case kCases[] = {
    {"typing", "", 0, {ch('a', true), ch('b', true)}, "ab", 2, -1, 2},
    {"control characters are ignored", "x", 0,
     {ch(8, false), ch(13, false), ch(31, false), ch(127, false)}, "x", 1, -1, 0},
    {"non-ASCII character", "", 0, {ch(U'é', true)}, "é", 1, -1, 1},
    {"shift+left selects", "abcdef", 0,
     {key(vk::Left, kShift, true), key(vk::Left, kShift, true), key(vk::Left, kShift, true)}, "abcdef", 3, 6, 0},
    {"left drops the selection and moves", "abcdef", 0,
     {key(vk::Left, kShift, true), key(vk::Left, kShift, true), key(vk::Left, kShift, true),
      key(vk::Left, kNone, true)}, "abcdef", 2, -1, 0},
    {"typing replaces the selection", "abcdef", 0,
     {key(vk::Left, kShift, true), key(vk::Left, kShift, true), ch('X', true)}, "abcdX", 5, -1, 1},
    {"ctrl+a selects all", "abc", 0, {key('A', kCtrl, true)}, "abc", 3, 0, 0},
    {"ctrl+a then typing", "abc", 0, {key('A', kCtrl, true), ch('z', true)}, "z", 1, -1, 1},
    {"ctrl+a on empty text", "", 0, {key('A', kCtrl, false)}, "", 0, -1, 0},
    {"a without ctrl is not a key", "abc", 0, {key('A', kNone, false)}, "abc", 3, -1, 0},
    {"copy and cut fall through", "abc", 0, {key('C', kCtrl, false), key('X', kCtrl, false)}, "abc", 3, -1, 0},
    {"backspace", "abc", 0, {key(vk::Left, kNone, true), key(vk::Back, kNone, true)}, "ac", 1, -1, 1},
    {"backspace at 0", "abc", 0, {key(vk::Home, kNone, true), key(vk::Back, kNone, false)}, "abc", 0, -1, 0},
    {"backspace deletes the selection", "abcd", 0,
     {key(vk::Left, kNone, true), key(vk::Home, kShift, true), key(vk::Back, kNone, true)}, "d", 0, -1, 1},
    {"delete", "abc", 0, {key(vk::Home, kNone, true), key(vk::Delete, kNone, true)}, "bc", 0, -1, 1},
    {"delete at the end", "abc", 0, {key(vk::Delete, kNone, false)}, "abc", 3, -1, 0},
    {"delete removes a selection", "abc", 0,
     {key(vk::Home, kShift, true), key(vk::Delete, kNone, true)}, "", 0, -1, 1},
    {"moves that go nowhere", "ab", 0,
     {key(vk::End, kNone, false), key(vk::Right, kNone, false), key(vk::Home, kNone, true),
      key(vk::Home, kNone, false), key(vk::Left, kNone, false)}, "ab", 0, -1, 0},
    {"a still move drops the selection", "ab", 0,
     {key(vk::Left, kShift, true), key(vk::End, kNone, true), key(vk::Home, kShift, true),
      key(vk::Home, kNone, false)}, "ab", 0, -1, 0},
    {"shift keeps its anchor", "abcd", 0,
     {key(vk::Home, kShift, true), key(vk::Right, kShift, true), key(vk::End, kShift, true)}, "abcd", 4, 4, 0},
    {"shift at the edge still anchors", "ab", 0, {key(vk::End, kShift, true)}, "ab", 2, 2, 0},
    {"other keys", "ab", 0,
     {key(vk::Escape, kNone, false), key(vk::Tab, kNone, false), key(vk::F1, kNone, false)}, "ab", 2, -1, 0},
    {"surrogate pair", "", 0, {ch(0xD83D, false), ch(0xDE00, true)}, "\U0001F600", 1, -1, 1},
    {"lone low half stays pending", "", 0, {ch(0xDE00, false)}, "", 0, -1, 0},
    {"low half then a low half", "", 0, {ch(0xDE00, false), ch(0xDE01, false)}, "", 0, -1, 0},
    {"a character clears the pending half", "", 0,
     {ch(0xD83D, false), ch('a', true), ch(0xDE00, false)}, "a", 1, -1, 1},
    {"a second high half replaces the first", "", 0,
     {ch(0xD83D, false), ch(0xD83C, false), ch(0xDF89, true)}, "\U0001F389", 1, -1, 1},
    {"paste drops line breaks and tabs", "", 0, {paste("a\r\nb\tc\n", true)}, "abc", 3, -1, 1},
    {"paste of only breaks", "x", 0, {paste("\r\n\t\n", false), paste("", false)}, "x", 1, -1, 0},
    {"paste into the middle", "ad", 0, {key(vk::Left, kNone, true), paste("bc", true)}, "abcd", 3, -1, 1},
    {"maximum length cuts a paste", "123456789012345", 16, {paste("abc", true)}, "123456789012345a", 16, -1, 1},
    {"maximum length counts characters", "", 3, {paste("éé€€", true)}, "éé€", 3, -1, 1},
    {"full field takes no character", "abc", 3, {ch('x', false), paste("y", true)}, "abc", 3, -1, 0},
    {"selection makes room", "abc", 3, {key(vk::Left, kShift, true), ch('x', true)}, "abx", 3, -1, 1},
    {"insert works like typing", "ac", 0,
     {key(vk::Left, kNone, true), insert("b", true), insert("", false)}, "abc", 2, -1, 1},
};
// clang-format on

TEST(TextField, EditingRules) {
  for (const auto& c : kCases) {
    // A new field for each case keeps a caret, an anchor or a pending half from leaking into the
    // next.
    auto f = NewTextField(gfx::Rect::XYWH(0, 0, 100, 20), false);
    f->SetText(c.start);
    f->SetMaxLength(c.maxLength);
    // Key, Char and Paste return false on an unfocused field, so without this most steps would
    // fail.
    f->SetFocused(true);
    int changes = 0;
    // Captures the local counter by reference; the field is destroyed in the same loop pass, so
    // the reference does not outlive it.
    f->OnChange = [&] { ++changes; };
    for (size_t i = 0; i < c.ops.size(); ++i) {
      const Op& op = c.ops[i];
      bool got = false;
      switch (op.kind) {
        case Op::Key:
          got = f->Key(op.key, {op.mods});
          break;
        case Op::Char:
          got = f->Char(op.ch);
          break;
        case Op::Paste:
          got = f->Paste(op.text);
          break;
        case Op::Insert:
          got = f->Insert(op.text);
          break;
      }
      // Checked at each step, so a failure names the operation, counted from 0, and not just the
      // wrong final text.
      EXPECT_EQ(got, op.want) << c.name << ", step " << i;
    }
    EXPECT_EQ(f->Text(), c.text) << c.name;
    EXPECT_EQ(f->Caret(), c.caret) << c.name;
    EXPECT_EQ(f->SelectionStart(), c.anchor) << c.name;
    // Catches a missing notification as well as an extra one, such as a call for a caret move.
    EXPECT_EQ(changes, c.changes) << c.name;
  }
}

// Focus gates what the user types, not what the program sets: Insert and SetText do not look at
// focused_.
TEST(TextField, UnfocusedFieldTakesNoInputButInsertAndSetTextWork) {
  auto f = NewTextField(gfx::Rect::XYWH(0, 0, 100, 20), false);
  int changes = 0;
  f->OnChange = [&] { ++changes; };
  EXPECT_FALSE(f->Char('a'));
  EXPECT_FALSE(f->Paste("abc"));
  f->SetText("xy");
  EXPECT_FALSE(f->Key(vk::Back, {}));
  EXPECT_FALSE(f->Key(vk::Left, {}));
  // Still at the end set by SetText, which shows that the refused Left did not move the caret
  // before returning.
  EXPECT_EQ(f->Caret(), 2);
  EXPECT_TRUE(f->Insert("z"));
  EXPECT_EQ(f->Text(), "xyz");
  // Only the Insert is counted: SetText does not notify, and the refused calls return before any
  // edit.
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(f->Cursor(), gfx::CursorText);
}

// A disabled field (its panel waits for a sign-in) takes no typing, keys or paste even
// when it has the focus; Enter does not submit again.
TEST(TextField, DisabledFieldTakesNoInput) {
  auto f = NewTextField(gfx::Rect::XYWH(0, 0, 100, 20), false);
  int submits = 0;
  f->OnSubmit = [&] { ++submits; };
  f->SetText("ab");
  f->SetFocused(true);
  f->SetEnabled(false);
  EXPECT_FALSE(f->Char('c'));
  EXPECT_FALSE(f->Paste("de"));
  EXPECT_FALSE(f->Key(vk::Back, {}));
  // Key tests Enabled() before it looks at the key code, so the submit handler is never reached.
  EXPECT_FALSE(f->Key(vk::Return, {}));
  EXPECT_EQ(f->Text(), "ab");
  EXPECT_EQ(submits, 0);
  f->SetEnabled(true);
  // Enabling is enough to type again; the focus given earlier was not lost while the field was
  // disabled.
  EXPECT_TRUE(f->Char('c'));
  EXPECT_EQ(f->Text(), "abc");
}

TEST(TextField, EnterSubmitsAndIsAlwaysUsed) {
  auto f = NewTextField(gfx::Rect::XYWH(0, 0, 100, 20), false);
  f->SetFocused(true);
  // No handler is set yet, so this checks that Enter is reported as used even when there is
  // nothing to call.
  EXPECT_TRUE(f->Key(vk::Return, {}));
  int submits = 0;
  f->OnSubmit = [&] { ++submits; };
  EXPECT_TRUE(f->Key(vk::Return, {}));
  EXPECT_EQ(submits, 1);
}

TEST(TextField, FocusLossDropsSelectionAndPendingHalf) {
  auto f = NewTextField(gfx::Rect::XYWH(0, 0, 100, 20), false);
  f->SetText("abc");
  f->SetFocused(true);
  EXPECT_TRUE(f->Key('A', gfx::ModCtrl));
  // A first half returns false and leaves the selection alone, so the field now holds both a
  // selection and a pending half to lose.
  EXPECT_FALSE(f->Char(0xD83D));
  f->SetFocused(false);
  EXPECT_EQ(f->SelectionStart(), -1);
  f->SetFocused(true);
  // Had the first half survived, the two would combine to U+1F600 and this call would return true.
  EXPECT_FALSE(f->Char(0xDE00));  // the high half was forgotten
  EXPECT_EQ(f->Text(), "abc");
}

TEST(TextField, CaretBlinksEveryHalfSecondWhileFocused) {
  auto f = NewTextField(gfx::Rect::XYWH(0, 0, 100, 20), false);
  // SetFocused stamps lastTick_ with the real clock. Starting 10 s ahead makes the first tick
  // after it lie well past the 500 ms interval, however long the test takes to get there.
  const TimePoint t = Clock::now() + 10s;
  EXPECT_FALSE(f->Tick(t));  // not focused
  f->SetFocused(true);
  EXPECT_TRUE(f->BlinkOn());
  EXPECT_TRUE(f->Tick(t));
  EXPECT_FALSE(f->BlinkOn());
  // One millisecond short. A refused tick leaves lastTick_ at t, so the next line is measured from
  // t and reaches exactly 500 ms.
  EXPECT_FALSE(f->Tick(t + 499ms));
  EXPECT_TRUE(f->Tick(t + 500ms));
  EXPECT_TRUE(f->BlinkOn());
  // Counted from the flip at t + 500 ms, so this is again exactly one interval.
  EXPECT_TRUE(f->Tick(t + 1000ms));
  EXPECT_FALSE(f->BlinkOn());
  // Typing shows the caret again at once.
  EXPECT_TRUE(f->Char('a'));
  EXPECT_TRUE(f->BlinkOn());
  // The field asks for no ticks of its own.
  std::shared_ptr<Widget> w = f;
  // Looks up the interface through a base pointer, since the cast can find TickPacer only if the
  // object's real class derives from it.
  EXPECT_EQ(dynamic_cast<TickPacer*>(w.get()), nullptr);
}

// Drawing.

constexpr gfx::Color kBackdrop{0, 0, 0, 0x40}, kWhite{0xFF, 0xFF, 0xFF, 0xFF};

// Draws onto a new canvas, so nothing from an earlier drawing remains. The callers pass the
// field's own size, which lets the backdrop cover all of it.
gfx::Canvas drawn(const TextField& f, int w, int h) {
  auto c = gfx::NewCanvas(w, h);
  f.Draw(c);
  return c;
}

// The columns of the row range holding anything but the backdrop.
std::vector<int> markedColumns(const gfx::Canvas& c, int y0, int y1) {
  // Columns come out in ascending order, once each, because the inner loop stops at the first
  // differing pixel. A pixel that was never painted differs from the backdrop too and would count
  // as marked.
  std::vector<int> cols;
  for (int x = 0; x < c.Width(); ++x)
    for (int y = y0; y < y1; ++y)
      if (c.At(x, y) != kBackdrop) {
        cols.push_back(x);
        break;
      }
  return cols;
}

TEST(TextField, DrawsBackdropAndCaretAtTheTextStart) {
  auto f = NewTextField(gfx::Rect::XYWH(0, 0, 40, 20), false);
  auto c = drawn(*f, 40, 20);
  // Without focus no caret is drawn, and an empty text leaves nothing but the backdrop.
  EXPECT_TRUE(markedColumns(c, 0, 20).empty());
  EXPECT_EQ(c.At(0, 0), kBackdrop);
  f->SetFocused(true);
  c = drawn(*f, 40, 20);
  // The empty text has width 0, so the caret stands at the left inset of 6 and is one pixel wide.
  EXPECT_EQ(markedColumns(c, 0, 20), std::vector<int>{6});
  EXPECT_EQ(c.At(6, 2), kBackdrop);
  // The caret leaves 3 rows free at both ends: in a height of 20 it fills rows 3 to 16.
  EXPECT_EQ(c.At(6, 3), kWhite);
  EXPECT_EQ(c.At(6, 16), kWhite);
  EXPECT_EQ(c.At(6, 17), kBackdrop);
  f->SetAlign(gfx::AlignRight);
  c = drawn(*f, 40, 20);
  // With width 0 the right-aligned text starts at the inner edge itself, 40 − 6 = 34.
  EXPECT_EQ(markedColumns(c, 0, 20), std::vector<int>{34});
  f->SetVisible(false);
  c = drawn(*f, 40, 20);
  // A hidden field does not even paint its backdrop, so the pixel keeps the empty colour of the
  // new canvas.
  EXPECT_EQ(c.At(0, 0), gfx::Color{});
}

TEST(TextField, TextIsCutOffAtTheInnerEdge) {
  auto f = NewTextField(gfx::Rect::XYWH(0, 0, 40, 20), false);
  // Twenty wide letters do not fit the inner width of 40 − 2 × 6 = 28 pixels. The field has no
  // focus, so a caret cannot add a marked column.
  f->SetText("WWWWWWWWWWWWWWWWWWWW");
  auto c = drawn(*f, 40, 20);
  auto cols = markedColumns(c, 0, 20);
  ASSERT_FALSE(cols.empty());
  EXPECT_GE(cols.front(), 6);
  // The inner area ends before x = 34, which makes 33 the last column that text may touch.
  EXPECT_LE(cols.back(), 33);
}

TEST(TextField, PasswordShowsTheSameDotsForAnyText) {
  auto a = NewTextField(gfx::Rect::XYWH(0, 0, 60, 20), true);
  auto b = NewTextField(gfx::Rect::XYWH(0, 0, 60, 20), true);
  auto plain = NewTextField(gfx::Rect::XYWH(0, 0, 60, 20), false);
  // Both passwords have three characters: the dots hide which characters they are, but their
  // number still shows the length.
  a->SetText("abc");
  b->SetText("xyz");
  plain->SetText("abc");
  auto ca = drawn(*a, 60, 20), cb = drawn(*b, 60, 20), cp = drawn(*plain, 60, 20);
  EXPECT_EQ(ca.Image().Pix, cb.Image().Pix);
  // Guards against a password field that draws its real text, which the comparison above would
  // miss if the glyphs were ignored.
  EXPECT_NE(ca.Image().Pix, cp.Image().Pix);
  // Two blank fields would also be equal, so this makes sure that dots were drawn.
  EXPECT_FALSE(markedColumns(ca, 0, 20).empty());
}

TEST(TextField, SelectionIsHighlightedBehindTheText) {
  auto f = NewTextField(gfx::Rect::XYWH(0, 0, 60, 20), false);
  f->SetText("abc");
  f->SetFocused(true);
  // Ctrl+A puts the anchor at 0 and the caret at 3, so the highlight runs from the left inset
  // across the whole text.
  ASSERT_TRUE(f->Key('A', gfx::ModCtrl));
  auto c = drawn(*f, 60, 20);
  // Row 2 lies inside the highlight and above the glyphs.
  gfx::Color p = c.At(7, 2);
  // The highlight's blue is stronger than its red, and laying it over the black backdrop keeps
  // that order while raising the alpha.
  EXPECT_GT(p.B, p.R);
  EXPECT_GT(p.A, kBackdrop.A);
  // The highlight begins 2 rows below the top edge and at the inset of 6, so row 1 and column 5
  // stay plain.
  EXPECT_EQ(c.At(7, 1), kBackdrop);
  EXPECT_EQ(c.At(5, 2), kBackdrop);
}

}  // namespace
}  // namespace vxo::ui::widgets
