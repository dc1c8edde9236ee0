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

PanelOptions Shipped(std::string_view lang = "en") {
  return {.theme = ShippedTheme(lang), .layout = &ShippedLayout(), .fonts = TestBook(), .translate = {}};
}

template <class T>
std::shared_ptr<T> Must(Result<std::shared_ptr<T>> r) {
  if (!r) throw std::runtime_error(r.error().Message());
  return *r;
}

gfx::Point Centre(const widgets::Widget& w) {
  const gfx::Rect r = w.Bounds();
  return {(r.Min.X + r.Max.X) / 2, (r.Min.Y + r.Max.Y) / 2};
}

void Click(Panel& p, const widgets::Widget& w) {
  p.MouseDown(Centre(w));
  p.MouseUp(Centre(w));
}

void Type(Panel& p, std::u32string_view text) {
  for (char32_t c : text) p.Char(c);
}

constexpr gfx::KeyModifiers kNone{};

TEST(Panels, PositionsWithTheShippedLayout) {
  const layout::Layout& doc = ShippedLayout();
  EXPECT_EQ(OverlayOffset(doc, "login"), (gfx::Point{243, 59}));
  EXPECT_EQ(ErrorOriginOverMain(doc), (gfx::Point{(800 - 761) / 2, 200}));
  EXPECT_EQ(ConfirmOriginOverMain(doc), (gfx::Point{19, 116}));
  EXPECT_EQ(OverlayOffset(doc, "nosuch"), (gfx::Point{0, 0}));

  // A message about a failed sign-in sits over the sign-in panel.
  auto login = Must(NewLoginOverlay(Shipped(), ""));
  const gfx::Rect r = login->Bounds();
  EXPECT_EQ(r, gfx::Rect::XYWH(243, 59, 314, 464));
  EXPECT_EQ(ErrorOriginOver(doc, r.Min, r.Max), (gfx::Point{243 - 224, 59 + 58}));
  layout::Layout plain = doc;
  plain.Views["error"].PositionOverOverlay.reset();
  EXPECT_EQ(ErrorOriginOver(plain, r.Min, r.Max), r.Min);
  plain.Views["error"].PositionOverOverlay = layout::Position{.Centered = true, .X = 0, .Y = 4};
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
  error->OnConfirm = [&scene, raw = error.get()] { scene->Remove(raw); };
  scene->PushOverlay(error);
  const gfx::Point ok = Centre(*error->Controls().Children().back());
  error.reset();  // the scene holds the only reference
  scene->MouseDown(ok);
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

TEST(Panels, BuildFailures) {
  PanelOptions opts = Shipped();
  layout::Layout noLogin = ShippedLayout();
  noLogin.Views.erase("login");
  opts.layout = &noLogin;
  auto a = NewLoginOverlay(opts, "");
  ASSERT_FALSE(a);
  EXPECT_EQ(a.error().Message(), R"(views: the layout has no "login" view)");

  layout::Layout badArt = ShippedLayout();
  badArt.Views["profile"].Background = "bg_nothing";
  opts.layout = &badArt;
  auto b = NewProfileOverlay(opts);
  ASSERT_FALSE(b);
  EXPECT_TRUE(b.error().Message().starts_with(R"(theme: no image named "bg_nothing")")) << b.error().Message();
}

}  // namespace
}  // namespace vxo::ui::views
