#include <gtest/gtest.h>

#include "ui/views/login_overlay.h"
#include "ui/views/message_panels.h"
#include "ui/views/quicklogin_overlay.h"
#include "ui/views/scene.h"
#include "ui/views/views_testing.h"

namespace vxo::ui::views {
namespace {

using testing::PlainLayer;
using testing::ShippedLayout;
using testing::ShippedTheme;
using testing::TestBook;

// The options hold a pointer to the layout, so a test that swaps in its own must keep it alive
// while the options are in use.
PanelOptions Shipped(std::string_view lang = "en") {
  return {.theme = ShippedTheme(lang), .layout = &ShippedLayout(), .fonts = TestBook(), .translate = {}};
}

// Throws on a failed build, so GoogleTest reports the error's message and the test ends before it
// can use a missing panel.
template <class T>
std::shared_ptr<T> Must(Result<std::shared_ptr<T>> r) {
  if (!r) throw std::runtime_error(r.error().Message());
  return *r;
}

gfx::Point Centre(const widgets::Widget& w) {
  const gfx::Rect r = w.Bounds();
  return {(r.Min.X + r.Max.X) / 2, (r.Min.Y + r.Max.Y) / 2};
}

// Aims at the widget but sends both halves to the panel, whose own handling decides what is
// reached. The widget must survive the press, as its bounds are read again for the release.
void Click(Panel& p, const widgets::Widget& w) {
  p.MouseDown(Centre(w));
  p.MouseUp(Centre(w));
}

// Sends one Char per code point, so a Cyrillic letter is one keystroke. The text goes to the
// focused field, and refusals are ignored.
void Type(Panel& p, std::u32string_view text) {
  for (char32_t c : text) p.Char(c);
}

constexpr gfx::KeyModifiers kNone{};

TEST(Panels, PositionsWithTheShippedLayout) {
  const layout::Layout& doc = ShippedLayout();
  EXPECT_EQ(OverlayOffset(doc, "login"), (gfx::Point{243, 59}));
  // 39 / 2 truncates to 19, the x at which the message and question panels are built below.
  EXPECT_EQ(ErrorOriginOverMain(doc), (gfx::Point{(800 - 761) / 2, 200}));
  EXPECT_EQ(ConfirmOriginOverMain(doc), (gfx::Point{19, 116}));
  EXPECT_EQ(OverlayOffset(doc, "nosuch"), (gfx::Point{0, 0}));

  // A message about a failed sign-in sits over the sign-in panel.
  auto login = Must(NewLoginOverlay(Shipped(), ""));
  const gfx::Rect r = login->Bounds();
  EXPECT_EQ(r, gfx::Rect::XYWH(243, 59, 314, 464));
  // This comes to (19, 117): the offset is taken from the top left corner of the panel underneath.
  EXPECT_EQ(ErrorOriginOver(doc, r.Min, r.Max), (gfx::Point{243 - 224, 59 + 58}));
  layout::Layout plain = doc;
  plain.Views["error"].PositionOverOverlay.reset();
  // With no position of its own for this case, the message takes the corner of the panel
  // underneath.
  EXPECT_EQ(ErrorOriginOver(plain, r.Min, r.Max), r.Min);
  plain.Views["error"].PositionOverOverlay = layout::Position{.Centered = true, .X = 0, .Y = 4};
  // -447 / 2 truncates toward zero to -223, so x is 243 - 223 = 20, where rounding down would give
  // 19.
  EXPECT_EQ(ErrorOriginOver(plain, r.Min, r.Max), (gfx::Point{243 + (314 - 761) / 2, 63}));
}

TEST(Panels, MessageAndQuestionKeys) {
  auto error = Must(NewErrorOverlay(Shipped(), "Something failed", {19, 200}));
  EXPECT_EQ(error->Bounds(), gfx::Rect::XYWH(19, 200, 761, 248));
  EXPECT_EQ(error->Message()->Text(), "Something failed");
  int confirms = 0;
  error->OnConfirm = [&] { ++confirms; };
  EXPECT_TRUE(error->Key(gfx::vk::Return, kNone));
  EXPECT_TRUE(error->Key(gfx::vk::Escape, kNone));
  EXPECT_FALSE(error->Char('a'));
  EXPECT_FALSE(error->Key(gfx::vk::C, gfx::ModCtrl));  // a plain message has nothing to copy
  EXPECT_EQ(confirms, 2);

  auto question = Must(NewConfirmOverlay(Shipped(), "Delete it?", {19, 116}));
  std::string answers;
  question->OnYes = [&] { answers += 'y'; };
  question->OnNo = [&] { answers += 'n'; };
  EXPECT_FALSE(question->Key(gfx::vk::Return, kNone));  // Enter answers nothing
  EXPECT_TRUE(question->Key(gfx::vk::Escape, kNone));
  for (const auto& w : question->Controls().Children()) {
    if (auto* b = dynamic_cast<widgets::ImageButton*>(w.get())) Click(*question, *b);
  }
  EXPECT_EQ(answers, "nyn");
}

TEST(Panels, AnOKThatRemovesItsPanelDuringTheClick) {
  auto main = std::make_shared<PlainLayer>();
  auto scene = NewScene(main);
  auto error = Must(NewErrorOverlay(Shipped(), "Bye", {19, 200}));
  std::weak_ptr<ErrorOverlay> watch = error;
  // The callback captures a raw pointer: a shared_ptr stored in the panel's own callback would
  // keep the panel alive for good, and the weak pointer would never expire.
  error->OnConfirm = [&scene, raw = error.get()] { scene->Remove(raw); };
  scene->PushOverlay(error);
  // Worked out while the panel is still held here, and dependent on the OK button being the last
  // child.
  const gfx::Point ok = Centre(*error->Controls().Children().back());
  error.reset();  // the scene holds the only reference
  scene->MouseDown(ok);
  // The callback takes the panel off the stack while the panel is still handling the click. The
  // scene's temporary reference keeps it alive until that call returns.
  scene->MouseUp(ok);
  EXPECT_TRUE(scene->Overlays().empty());
  EXPECT_TRUE(watch.expired());
}

TEST(Panels, SignIn) {
  auto p = Must(NewLoginOverlay(Shipped(), "player_one"));
  EXPECT_EQ(p->Username()->Text(), "player_one");
  EXPECT_EQ(p->Username()->Caret(), 10);
  std::vector<std::string> got;
  p->OnLogin = [&](const std::string& a, const std::string& pw) { got.push_back(a + "/" + pw); };
  p->OnCancel = [&] { got.push_back("cancel"); };
  p->OnQuickLogin = [&](int i) { got.push_back("quick" + std::to_string(i)); };
  p->OnSlotEdit = [&](int i) { got.push_back("edit" + std::to_string(i)); };
  p->OnSlotDelete = [&](int i) { got.push_back("delete" + std::to_string(i)); };

  // The account is known, so the password is what is left to type.
  EXPECT_TRUE(p->Password()->Focused());
  EXPECT_FALSE(p->Username()->Focused());
  EXPECT_TRUE(p->Key(gfx::vk::Tab, gfx::ModShift));
  EXPECT_TRUE(p->Username()->Focused());
  // Enter in the account field (which submits nothing) moves on to the password.
  EXPECT_TRUE(p->Key(gfx::vk::Return, kNone));
  EXPECT_TRUE(got.empty());
  EXPECT_TRUE(p->Password()->Focused());
  Type(*p, U" s3cret ");
  EXPECT_TRUE(p->Key(gfx::vk::Return, kNone));
  Click(*p, *p->LoginButton());
  EXPECT_TRUE(p->Key(gfx::vk::Escape, kNone));

  // Rows: empty rows offer edit, saved ones their name and delete.
  quicklogin::List list;
  list[1] = quicklogin::Profile{"Main", "player_one", "secret-pass", "tank"};
  list[3] = quicklogin::Profile{"Odd", "player_two", "secret-pass", "wizard"};  // no art for this icon
  p->SetSlots(list);
  EXPECT_TRUE(p->Row(0)->Edit()->Visible());
  EXPECT_FALSE(p->Row(0)->Name()->Visible());
  EXPECT_FALSE(p->Row(1)->Edit()->Visible());
  EXPECT_TRUE(p->Row(1)->Icon()->Visible());
  EXPECT_TRUE(p->Row(3)->Name()->Visible());
  EXPECT_FALSE(p->Row(3)->Icon()->Visible());
  Click(*p, *p->Row(1)->Name());
  Click(*p, *p->Row(1)->Delete());
  Click(*p, *p->Row(4)->Edit());
  EXPECT_EQ(got, (std::vector<std::string>{"player_one/ s3cret ", "player_one/ s3cret ", "cancel", "quick1",
                                           "delete1", "edit4"}));

  // Disabled while a request runs: nothing reaches the callbacks.
  got.clear();
  p->SetEnabled(false);
  EXPECT_FALSE(p->Username()->Enabled());
  for (size_t i : {0, 1}) {
    for (const auto& b : {p->Row(i)->Name(), p->Row(i)->Edit(), p->Row(i)->Delete()}) EXPECT_FALSE(b->Enabled());
  }
  Click(*p, *p->Row(1)->Name());
  Click(*p, *p->LoginButton());
  EXPECT_TRUE(got.empty());
  p->SetEnabled(true);
  p->SetSlots({});
  EXPECT_FALSE(p->Row(1)->Name()->Visible());
  EXPECT_FALSE(p->Row(1)->Icon()->Visible());
}

TEST(Panels, QuickLoginEditorAllowsSavingOnlyWithValidFields) {
  auto p = Must(NewQuickLoginOverlay(Shipped()));
  EXPECT_TRUE(p->Account()->Focused());
  EXPECT_FALSE(p->SaveButton()->Enabled());
  std::vector<std::string> saved;
  p->OnSave = [&](const std::string& a, const std::string& pw, const std::string& icon) {
    saved.push_back(a + "/" + pw + "/" + icon);
  };

  Click(*p, *p->IconButtons().at("tank"));
  Click(*p, *p->IconButtons().at("heal"));
  EXPECT_EQ(p->Icon(), "heal");
  for (const auto& [icon, b] : p->IconButtons()) EXPECT_EQ(b->Selected(), icon == "heal") << icon;

  p->Password()->SetText("secret");
  // Typed, so that every change runs the refresh rule.
  struct Case {
    std::u32string account;
    bool allowed;
  };
  for (const Case& c : {Case{U"abcde", false}, {U"abcdef", true}, {U"абвгде", true}, {U"abcdefghijklmno", true}}) {
    p->Account()->SetText("");
    p->Controls().SetFocus(p->Account().get());  // the icon clicks took the focus
    Type(*p, c.account);
    EXPECT_EQ(p->SaveButton()->Enabled(), c.allowed) << c.account.size();
  }
  // Enter in the account field moves on to the password; nothing is saved.
  p->Focus(p->Account());
  EXPECT_TRUE(p->Key(gfx::vk::Return, kNone));
  EXPECT_TRUE(p->Password()->Focused());
  EXPECT_TRUE(saved.empty());
  p->Account()->SetText("");
  p->Focus(p->Account());
  Type(*p, U"player");
  Click(*p, *p->SaveButton());
  EXPECT_EQ(saved, (std::vector<std::string>{"player/secret/heal"}));
  int cancels = 0;
  p->OnCancel = [&] { ++cancels; };
  EXPECT_TRUE(p->Key(gfx::vk::Escape, kNone));
  EXPECT_EQ(cancels, 1);
}

TEST(Panels, ProfileNameTakesSixteenCharacters) {
  auto p = Must(NewProfileOverlay(Shipped()));
  std::vector<std::string> names;
  p->OnConfirm = [&](const std::string& n) { names.push_back(n); };
  EXPECT_TRUE(p->Name()->Focused());
  EXPECT_FALSE(p->ConfirmButton()->Enabled());
  p->Key(gfx::vk::Return, kNone);  // an empty name confirms nothing
  EXPECT_TRUE(names.empty());

  Type(*p, U"Абвгдежзийклмноп");  // 16 characters, 32 bytes
  EXPECT_FALSE(p->Char(U'q'));     // the 17th is refused
  EXPECT_EQ(p->Name()->Text(), "Абвгдежзийклмноп");
  EXPECT_TRUE(p->ConfirmButton()->Enabled());
  EXPECT_TRUE(p->Key(gfx::vk::Return, kNone));
  EXPECT_EQ(names, (std::vector<std::string>{"Абвгдежзийклмноп"}));

  for (int i = 0; i < 16; ++i) p->Key(gfx::vk::Back, kNone);
  EXPECT_FALSE(p->ConfirmButton()->Enabled());
  p->Key(gfx::vk::Return, kNone);
  EXPECT_EQ(names.size(), 1u);
  // Tab passes over the confirm button while it is off, to the cancel button.
  EXPECT_TRUE(p->Key(gfx::vk::Tab, kNone));
  EXPECT_FALSE(p->Name()->Focused());
  int cancels = 0;
  p->OnCancel = [&] { ++cancels; };
  EXPECT_TRUE(p->Char(U' '));  // Space presses it
  EXPECT_EQ(cancels, 1);
  cancels = 0;
  p->OnCancel = [&] { ++cancels; };
  EXPECT_TRUE(p->Key(gfx::vk::Escape, kNone));
  EXPECT_EQ(cancels, 1);
}

TEST(Panels, TabReachesEveryFieldAndButtonInOrderWithARing) {
  auto p = Must(NewLoginOverlay(Shipped(), ""));
  quicklogin::List list;
  list[1] = quicklogin::Profile{"Main", "player_one", "secret-pass", "tank"};
  p->SetSlots(list);
  // Visible and enabled controls in drawing order: the fields, the sign-in button, each
  // row's edit button (empty rows) or name and delete buttons (saved rows), the close.
  const std::vector<std::shared_ptr<widgets::Interactive>> want = {
      p->Username(),       p->Password(),      p->LoginButton(),   p->Row(0)->Edit(), p->Row(1)->Name(),
      p->Row(1)->Delete(), p->Row(2)->Edit(), p->Row(3)->Edit(), p->Row(4)->Edit(),
      std::dynamic_pointer_cast<widgets::Interactive>(p->Controls().Children().back())};
  ASSERT_EQ(p->FocusedControl(), p->Username());
  for (size_t i = 1; i <= want.size(); ++i) {
    EXPECT_TRUE(p->Key(gfx::vk::Tab, kNone));
    EXPECT_EQ(p->FocusedControl(), want[i % want.size()]) << i;  // wraps to the first
  }
  EXPECT_TRUE(p->Key(gfx::vk::Tab, gfx::ModShift));  // backwards, wrapping to the last
  EXPECT_EQ(p->FocusedControl(), want.back());
  EXPECT_FALSE(p->Username()->Focused());  // on a button no field takes the typing

  // Enter and Space press the button the keyboard is on; the space is not typed anywhere.
  std::vector<std::string> got;
  p->OnLogin = [&](const std::string& a, const std::string&) { got.push_back("login " + a); };
  p->OnQuickLogin = [&](int i) { got.push_back("quick" + std::to_string(i)); };
  p->Focus(p->LoginButton());
  EXPECT_TRUE(p->Key(gfx::vk::Return, kNone));
  p->Focus(p->Row(1)->Name());
  EXPECT_TRUE(p->Char(U' '));
  EXPECT_EQ(got, (std::vector<std::string>{"login ", "quick1"}));
  EXPECT_EQ(p->Username()->Text(), "");

  // The ring: two pixels just outside the control, in the layout's focus colour.
  gfx::SetDefaultFonts(testing::TestFonts());  // the text fields draw with the default fonts
  const gfx::Color ring = ShippedLayout().Focus.Or({});
  const gfx::Rect r = p->Row(1)->Name()->Bounds();
  gfx::Canvas c = testing::NewCanvas(800, 600);
  p->Draw(c);
  EXPECT_EQ(c.At(r.Min.X - 1, (r.Min.Y + r.Max.Y) / 2), ring);
  EXPECT_EQ(c.At(r.Min.X - 2, (r.Min.Y + r.Max.Y) / 2), ring);
  EXPECT_NE(c.At(r.Min.X - 3, (r.Min.Y + r.Max.Y) / 2), ring);
  // A click elsewhere ends the keyboard's stay on the button: no ring.
  p->MouseDown({p->Bounds().Min.X + 2, p->Bounds().Min.Y + 40});
  EXPECT_EQ(p->FocusedControl(), nullptr);
  gfx::Canvas after = testing::NewCanvas(800, 600);
  p->Draw(after);
  EXPECT_NE(after.At(r.Min.X - 1, (r.Min.Y + r.Max.Y) / 2), ring);

  // While the panel is off (a request runs) the keyboard goes nowhere, so that Enter
  // cannot press the close button, the only control left on.
  p->SetEnabled(false);
  EXPECT_TRUE(p->Key(gfx::vk::Tab, kNone));
  EXPECT_EQ(p->FocusedControl(), nullptr);
  int cancels = 0;
  p->OnCancel = [&] { ++cancels; };
  EXPECT_TRUE(p->Key(gfx::vk::Return, kNone));
  EXPECT_EQ(cancels, 0);
  p->SetEnabled(true);

  // Off controls are passed over.
  p->LoginButton()->SetEnabled(false);
  p->Focus(p->Password());
  p->Key(gfx::vk::Tab, kNone);
  EXPECT_EQ(p->FocusedControl(), p->Row(0)->Edit());
}

TEST(Panels, CredentialFieldsTakeFifteenCharacters) {
  auto login = Must(NewLoginOverlay(Shipped(), ""));
  auto editor = Must(NewQuickLoginOverlay(Shipped()));
  const std::string twenty = "abcdefghijklmnopqrst";
  for (const auto& [panel, field] : std::vector<std::pair<Panel*, std::shared_ptr<widgets::TextField>>>{
           {login.get(), login->Username()}, {login.get(), login->Password()},
           {editor.get(), editor->Account()}, {editor.get(), editor->Password()}}) {
    panel->Focus(field);
    Type(*panel, U"абвгдежзийклмнопрсту");  // typed: 20 characters
    EXPECT_EQ(field->Text(), "абвгдежзийклмно");
    field->SetText("");
    EXPECT_TRUE(panel->Paste(twenty));  // pasted: cut to what fits
    EXPECT_EQ(field->Text(), twenty.substr(0, 15));
  }
}

TEST(Panels, QuickLoginEditorSaysWhySaveIsOff) {
  PanelOptions opts = Shipped();
  opts.translate = [](std::string_view key) { return "T:" + std::string(key); };
  auto p = Must(NewQuickLoginOverlay(opts));
  ASSERT_NE(p->Hint(), nullptr);
  struct Case {
    std::string account, password, icon;
    std::string hint;  // the message key; empty: saving is allowed and the line is empty
  };
  for (const Case& c : {Case{"", "", "", "quickLogin.hintAccount"}, {"abcde", "secret", "heal", "quickLogin.hintAccount"},
                        {"player", "12345", "heal", "quickLogin.hintPassword"},
                        {"player", "secret", "", "quickLogin.hintClass"}, {"player", "secret", "heal", ""}}) {
    SCOPED_TRACE(c.account + "/" + c.password + "/" + c.icon);
    p->Account()->SetText("");
    p->Password()->SetText("");
    p->PickIcon(c.icon);
    p->Account()->Insert(c.account);
    p->Password()->Insert(c.password);
    EXPECT_EQ(p->SaveHint(), c.hint);
    EXPECT_EQ(p->Hint()->Text(), c.hint.empty() ? "" : "T:" + c.hint);
    EXPECT_EQ(p->SaveButton()->Enabled(), c.hint.empty());
  }
}

TEST(Panels, InformationPanelCopiesItsReference) {
  PanelOptions opts = Shipped();
  opts.translate = [](std::string_view key) { return "T:" + std::string(key); };
  auto p = Must(NewInfoOverlay(opts, "Sent. Your ID: 4711", "4711", InfoOriginOverMain(ShippedLayout())));
  EXPECT_EQ(p->Bounds(), gfx::Rect::XYWH(19, 200, 761, 248));
  EXPECT_EQ(p->Message()->Text(), "Sent. Your ID: 4711");
  ASSERT_NE(p->CopyButton(), nullptr);
  EXPECT_TRUE(p->CopyButton()->Visible());
  EXPECT_EQ(p->CopyButton()->Caption(), "T:button.copy");
  EXPECT_EQ(p->CopyButton()->Tooltip(), "T:tooltip.copy");
  std::vector<std::string> clipboard;
  p->OnCopy = [&](const std::string& text) { clipboard.push_back(text); };
  EXPECT_TRUE(p->Key(gfx::vk::C, gfx::ModCtrl));
  EXPECT_FALSE(p->Key(gfx::vk::C, kNone));  // a plain C is not a copy
  Click(*p, *p->CopyButton());
  EXPECT_EQ(clipboard, (std::vector<std::string>{"4711", "4711"}));
  EXPECT_EQ(p->CopyButton()->Caption(), "T:button.copied");
  int confirms = 0;
  p->OnConfirm = [&] { ++confirms; };
  EXPECT_TRUE(p->Key(gfx::vk::Return, kNone));
  EXPECT_EQ(confirms, 1);

  // Without a reference there is nothing to copy and no button offering it.
  auto plain = Must(NewInfoOverlay(opts, "Done.", "", InfoOriginOverMain(ShippedLayout())));
  EXPECT_FALSE(plain->CopyButton()->Visible());
  EXPECT_FALSE(plain->Key(gfx::vk::C, gfx::ModCtrl));

  // A layout without an information panel shows good news in the message panel.
  layout::Layout noInfo = ShippedLayout();
  noInfo.Views.erase("info");
  opts.layout = &noInfo;
  EXPECT_EQ(InfoView(noInfo), "error");
  auto fallback = Must(NewInfoOverlay(opts, "Sent.", "4711", InfoOriginOverMain(noInfo)));
  EXPECT_EQ(fallback->CopyButton(), nullptr);
  fallback->OnCopy = [&](const std::string& text) { clipboard.push_back(text); };
  EXPECT_TRUE(fallback->Key(gfx::vk::C, gfx::ModCtrl));  // Ctrl+C still copies
  EXPECT_EQ(clipboard.back(), "4711");
  // Over another panel it goes where the layout puts the message panel over it.
  const gfx::Rect login = gfx::Rect::XYWH(243, 59, 314, 464);
  EXPECT_EQ(InfoOriginOver(ShippedLayout(), login.Min, login.Max), (gfx::Point{243 - 224, 59 + 58}));
}

TEST(Panels, BuildFailures) {
  PanelOptions opts = Shipped();
  layout::Layout noLogin = ShippedLayout();
  noLogin.Views.erase("login");
  // The options now point at the local copy, which has to outlive the build call.
  opts.layout = &noLogin;
  auto a = NewLoginOverlay(opts, "");
  // ASSERT rather than EXPECT, because the next line reads the error, which exists only after a
  // failure.
  ASSERT_FALSE(a);
  EXPECT_EQ(a.error().Message(), R"(views: the layout has no "login" view)");

  layout::Layout badArt = ShippedLayout();
  badArt.Views["profile"].Background = "bg_nothing";
  opts.layout = &badArt;
  auto b = NewProfileOverlay(opts);
  ASSERT_FALSE(b);
  // Only the start is compared, so the message may go on after the image name; the whole text is
  // printed on a mismatch.
  EXPECT_TRUE(b.error().Message().starts_with(R"(theme: no image named "bg_nothing")")) << b.error().Message();
}

}  // namespace
}  // namespace vxo::ui::views
