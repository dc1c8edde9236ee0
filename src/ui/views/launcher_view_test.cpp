/*
 * Tests the main view from the outside: a view is built, driven through its phase, button and lock
 * setters or through mouse events, and then asked what its elements show. Shipped() builds from
 * the real layout and theme, while El(), MainOnly() and Build() make small layouts for single
 * rules such as triggers and build errors. SplitParts is tested alone with hand-made drawing
 * orders. Helpers that return a value throw on failure, because the ASSERT macros work only in
 * functions returning void.
 */
#include "ui/views/launcher_view.h"

#include <gtest/gtest.h>

#include "ui/animation/field.h"
#include "ui/views/views_testing.h"

namespace vxo::ui::views {
namespace {

using testing::ShippedLayout;
using testing::ShippedTheme;
using testing::SolidPNG;
using testing::TestBook;
using testing::TinyTheme;

// The theme is loaded for the same language that is marked active, and no animation library is
// given, so animation elements build nothing in these views.
std::shared_ptr<LauncherView> Shipped(std::vector<std::string> languages, std::string active = "en") {
  LauncherViewOptions o{.theme = ShippedTheme(active), .layout = &ShippedLayout(), .languages = std::move(languages),
                        .activeLanguage = active, .fonts = TestBook()};
  auto v = NewLauncherView(std::move(o));
  if (!v) throw std::runtime_error(v.error().Message());
  return *v;
}

// Throws when the name is unknown or is not a button, so a misspelt name cannot pass for a button
// that is off.
bool Enabled(const LauncherView& v, const std::string& name) {
  auto b = std::dynamic_pointer_cast<widgets::ImageButton>(v.Element(name));
  if (!b) throw std::runtime_error("no button " + name);
  return b->Enabled();
}

// Presses and releases at the middle of the element through the view itself, so hit testing and
// the enabled state take part as they do for a user. The element must exist, as its pointer is
// used unchecked.
void Click(LauncherView& v, const std::string& name) {
  const gfx::Rect r = v.Element(name)->Bounds();
  const gfx::Point at{(r.Min.X + r.Max.X) / 2, (r.Min.Y + r.Max.Y) / 2};
  v.MouseDown(at);
  v.MouseUp(at);
}

layout::Element El(std::string name, std::string_view type, int x, int y, int w, int h) {
  layout::Element e;
  e.Name = std::move(name);
  e.Type = type;
  e.Bounds = {x, y, w, h, true};
  return e;
}

// A layout whose main view holds just `elements` (800 × 600, no layers unless given).
layout::Layout MainOnly(std::vector<layout::Element> elements, std::vector<std::string> layers = {}) {
  layout::Layout doc;
  doc.Scene = {800, 600};
  // Indexing creates the view, and the reference fills it in place. NewLauncherView looks for
  // exactly this key.
  layout::View& main = doc.Views["main"];
  main.Size = {800, 600};
  main.Layers = std::move(layers);
  main.Elements = std::move(elements);
  return doc;
}

// The fixed seed makes the effects' random choices repeatable. The options hold only a pointer to
// the layout, so doc must live through the call.
Result<std::shared_ptr<LauncherView>> Build(const layout::Layout& doc, const theme::Theme& theme,
                                            std::optional<animation::Library> fx = {}) {
  return NewLauncherView({.theme = theme, .layout = &doc, .languages = {"en"}, .activeLanguage = "en",
                          .fonts = TestBook(), .animations = std::move(fx), .rand = animation::SeededRandom(1),
                          .start = widgets::Clock::now()});
}

TEST(LauncherView, LanguageButtonsNeedTwoLanguagesAndShowTheActiveOneOff) {
  auto one = Shipped({"en"});
  EXPECT_EQ(one->Element("lang_en"), nullptr);
  EXPECT_EQ(one->Element("lang_ru"), nullptr);
  EXPECT_TRUE(one->LanguageButtons("en").empty());

  // Each language takes a turn as the active one, so the result cannot depend on the order of the
  // list.
  for (const std::string active : {"en", "ru"}) {
    SCOPED_TRACE(active);
    auto v = Shipped({"en", "ru"}, active);
    EXPECT_EQ(Enabled(*v, "lang_en"), active != "en");
    EXPECT_EQ(Enabled(*v, "lang_ru"), active != "ru");
    v->SetLocked(true);
    EXPECT_FALSE(Enabled(*v, "lang_en"));
    EXPECT_FALSE(Enabled(*v, "lang_ru"));
    // Unlocking must not simply turn every button on: with "ru" active, its flag has to stay off.
    v->SetLocked(false);
    EXPECT_EQ(Enabled(*v, "lang_ru"), active != "ru");
  }
  // A language the launcher does not offer builds no button.
  EXPECT_EQ(Shipped({"en", "de"})->Element("lang_ru"), nullptr);
}

// Comparing the bounds first means both images cover every point the loops read. Equal sizes at
// different origins count as different.
bool SamePixels(const gfx::RGBA& a, const gfx::RGBA& b) {
  if (a.Bounds != b.Bounds) return false;
  for (int y = a.Bounds.Min.Y; y < a.Bounds.Max.Y; ++y)
    for (int x = a.Bounds.Min.X; x < a.Bounds.Max.X; ++x)
      if (a.At(x, y) != b.At(x, y)) return false;
  return true;
}

TEST(LauncherView, TheFlagOfTheLanguageInUseIsTheBrightOne) {
  auto v = Shipped({"en", "ru"}, "ru");
  // Expected art comes from the theme of the flag's own language, since each flag is drawn from
  // there whatever language is active. An empty state means the normal picture, "flag".
  auto flag = [&](const std::string& lang, const std::string& state) {
    return *ShippedTheme(lang).Image(state.empty() ? "flag" : "flag_" + state).value();
  };
  auto ru = std::dynamic_pointer_cast<widgets::ImageButton>(v->Element("lang_ru"));
  auto en = std::dynamic_pointer_cast<widgets::ImageButton>(v->Element("lang_en"));
  // Off because it is in use, yet bright: its hover art, not the dimmed art.
  EXPECT_TRUE(SamePixels(*ru->Art(), flag("ru", "hover")));
  // Shows that the two pictures really differ; if they were equal, the check above would prove
  // nothing.
  EXPECT_FALSE(SamePixels(*ru->Art(), flag("ru", "disabled")));
  EXPECT_TRUE(SamePixels(*en->Art(), flag("en", "")));
  en->SetHovered(true);
  EXPECT_TRUE(SamePixels(*en->Art(), flag("en", "hover")));
  // While the game starts both are off: the other flag dims, the one in use stays bright.
  v->SetLocked(true);
  // The hover set above no longer shows: once the button is off, its disabled art takes over.
  EXPECT_TRUE(SamePixels(*en->Art(), flag("en", "disabled")));
  EXPECT_TRUE(SamePixels(*ru->Art(), flag("ru", "hover")));
  // Their tooltips are the layout's message keys, passed through the translate function
  // (none here, so the keys themselves).
  EXPECT_EQ(en->Tooltip(), "tooltip.languageEn");
  // This button is made by the ordinary button path, so both places that set a tooltip are
  // covered.
  EXPECT_EQ(std::dynamic_pointer_cast<widgets::ImageButton>(v->Element("repairClient"))->Tooltip(), "tooltip.repair");
}

TEST(LauncherView, ButtonsFollowWhatTheControllerAllows) {
  struct Case {
    const char* moment;
    ButtonState state;
    bool locked;
    bool start, cancel, fullCheck, repair, exit, link, otherLanguage;
  };
  // Repair has no flag of its own and follows FullCheck. Exit, links and the other language depend
  // on the lock alone. The last two rows have the same state and differ only in the lock, which
  // turns everything off.
  const Case cases[] = {
      {"loading", {}, false, false, false, false, false, true, true, true},
      {"updating", {.Cancel = true}, false, false, true, false, false, true, true, true},
      {"ready", {.FullCheck = true, .Start = true}, false, true, false, true, true, true, true, true},
      {"launching", {.FullCheck = true, .Start = true}, true, false, false, false, false, false, false, false},
  };
  // One view goes through the rows in order, so each row also checks that nothing is left over
  // from the row before.
  auto v = Shipped({"en", "ru"});
  // A new view allows nothing until the controller says otherwise.
  EXPECT_EQ(v->Buttons(), ButtonState{});
  EXPECT_FALSE(Enabled(*v, "start"));
  EXPECT_FALSE(Enabled(*v, "fullCheck"));
  EXPECT_TRUE(Enabled(*v, "exit"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.moment);
    v->SetPhase(c.moment);
    v->SetButtons(c.state);
    v->SetLocked(c.locked);
    EXPECT_EQ(Enabled(*v, "start"), c.start);
    EXPECT_EQ(Enabled(*v, "cancel"), c.cancel);
    EXPECT_EQ(Enabled(*v, "fullCheck"), c.fullCheck);
    EXPECT_EQ(Enabled(*v, "repairClient"), c.repair);
    EXPECT_EQ(Enabled(*v, "exit"), c.exit);
    EXPECT_EQ(Enabled(*v, "minimize"), c.exit);
    EXPECT_EQ(Enabled(*v, "website"), c.link);
    EXPECT_EQ(Enabled(*v, "lang_ru"), c.otherLanguage);
    // The active language's flag is off in every row, locked or not.
    EXPECT_FALSE(Enabled(*v, "lang_en"));
  }
}

TEST(LauncherView, ClicksReachCallbacksSetAfterBuilding) {
  auto v = Shipped({"en", "ru"});
  v->SetButtons({.FullCheck = true, .Start = true});
  Click(*v, "start");  // nothing set yet: nothing happens
  std::vector<std::string> got;
  v->OnStart = [&] { got.push_back("start"); };
  v->OnRepair = [&] { got.push_back("repair"); };
  v->OnLink = [&](const std::string& url) { got.push_back(url); };
  v->OnLanguage = [&](const std::string& lang) { got.push_back(lang); };
  // Six clicks give four entries: "lang_en" is the active language and "cancel" is not allowed by
  // the state set above, so both are off and add nothing.
  for (const char* name : {"start", "repairClient", "discord", "lang_ru", "lang_en", "cancel"}) Click(*v, name);
  EXPECT_EQ(got, (std::vector<std::string>{"start", "repair", "https://discord.vxostrel.invalid/", "ru"}));
  EXPECT_EQ(v->ButtonsFor("openLink").size(), 3u);
}

TEST(LauncherView, StatusAndProgressSayWhetherTheyChanged) {
  auto v = Shipped({"en"});
  EXPECT_EQ(v->Status(), "");
  EXPECT_TRUE(v->SetStatus("Checking files"));
  EXPECT_FALSE(v->SetStatus("Checking files"));
  EXPECT_EQ(v->Status(), "Checking files");
  // Before the first SetProgress the value is -1, which tells "no progress yet" from a bar at 0.
  EXPECT_EQ(v->Progress(), -1);
  EXPECT_TRUE(v->SetProgress(0.5));
  EXPECT_FALSE(v->SetProgress(0.5001));  // the same pixels
  // A change too small to alter the drawing is not stored either: the value is still 0.5, not
  // 0.5001.
  EXPECT_EQ(v->Progress(), 0.5);
}

TEST(LauncherView, PhasesShowElementsAndPlayTheirEffectsOnce) {
  auto badge = El("badge", layout::TypeImage, 10, 10, 20, 20);
  badge.Image = "badge";
  badge.ShowWhen = {"ready"};
  // The effect covers the whole scene and shares its phase with the badge, so one SetPhase call
  // tests both showing and playing.
  auto burst = El("burst", layout::TypeAnimation, 0, 0, 800, 600);
  burst.Animation = "snow";
  burst.Trigger = "ready";
  const layout::Layout doc = MainOnly({badge, burst});
  auto v = Build(doc, TinyTheme({{"badge", SolidPNG(20, 20, {255, 0, 0, 255})}}), animation::NewLibrary(assets::Embedded()));
  ASSERT_TRUE(v) << v.error().Message();
  auto& view = **v;
  // Looks the effect up afresh on each call. The cast to Field works because "snow" is a particle
  // effect; a flash would give null.
  auto field = [&] {
    return dynamic_cast<animation::Field*>(&std::dynamic_pointer_cast<EffectWidget>(view.Element("burst"))->Effect());
  };
  auto shown = [&] { return view.Element("badge")->Visible(); };
  using animation::PlayState;

  // The empty starting phase is not in the badge's list, so the badge is hidden from the start,
  // before any SetPhase.
  EXPECT_EQ(view.Phase(), "");
  EXPECT_FALSE(shown());
  EXPECT_EQ(field()->State(), PlayState::Idle);
  view.SetPhase("loading");
  EXPECT_FALSE(shown());
  view.SetPhase("ready");
  EXPECT_TRUE(shown());
  // SetPhase only asks for a run; the next tick starts it. That gap is what lets a quick phase
  // change take the request back.
  EXPECT_EQ(field()->State(), PlayState::Requested);
  view.SetPhase("launching");  // before any tick: the play is taken back
  EXPECT_FALSE(shown());
  EXPECT_EQ(field()->State(), PlayState::Idle);

  view.SetPhase("ready");
  // The first tick after the request turns Requested into Running.
  view.TickParts(widgets::Clock::now());
  EXPECT_EQ(field()->State(), PlayState::Running);
  view.SetPhase("ready");  // the same phase again does not start a new run
  EXPECT_EQ(field()->State(), PlayState::Running);

  // Taking over a phase shows by phase but plays nothing.
  auto other = Build(doc, TinyTheme({{"badge", SolidPNG(20, 20, {255, 0, 0, 255})}}),
                     animation::NewLibrary(assets::Embedded()));
  ASSERT_TRUE(other);
  (*other)->RestorePhase("ready");
  EXPECT_TRUE((*other)->Element("badge")->Visible());
  EXPECT_EQ(dynamic_cast<animation::Field*>(
                &std::dynamic_pointer_cast<EffectWidget>((*other)->Element("burst"))->Effect())
                ->State(),
            PlayState::Idle);
}

TEST(LauncherView, AnEffectOnItsLayerSplitsTheDrawing) {
  // The shipped layout with snow placed on its "effects" layer: the background below,
  // every control above.
  layout::Layout doc = ShippedLayout();
  auto snow = El("snow", layout::TypeAnimation, 0, 0, 800, 600);
  snow.Layer = "effects";
  snow.Animation = "snow";
  // Snow is added last in the document, yet it must split the drawing by its layer's rank and not
  // by its place in the list.
  doc.Views["main"].Elements.push_back(snow);
  LauncherViewOptions o{.theme = ShippedTheme("en"), .layout = &doc, .languages = {"en", "ru"},
                        .activeLanguage = "en", .fonts = TestBook(), .animations = animation::NewLibrary(assets::Embedded())};
  auto v = NewLauncherView(std::move(o));
  ASSERT_TRUE(v) << v.error().Message();
  EXPECT_EQ((*v)->LowerCount(), 1u);
  EXPECT_EQ((*v)->EffectCount(), 1u);
  // The two children not above are the background and the snow itself.
  EXPECT_EQ((*v)->UpperCount(), (*v)->Controls().Children().size() - 2);
  EXPECT_TRUE((*v)->HasEffects());

  // Without a library the element builds nothing, and everything is below.
  auto plain = Shipped({"en", "ru"});
  EXPECT_EQ(plain->EffectCount(), 0u);
  EXPECT_EQ(plain->LowerCount(), plain->Controls().Children().size());
}

// A widget is below the effects if its rank is lower than the chosen effect's, or equal and
// earlier in the order. In the last case the effect of rank 1 at position 3 is chosen: pictures 0
// and 2 (ranks 0 and 1) come before it, and picture 4 (rank 2) comes after.
TEST(LauncherView, SplitPartsTakesTheFirstEffectOfTheLowestRank) {
  auto lib = animation::NewLibrary(assets::Embedded());
  auto snow = lib.Load("snow");
  ASSERT_TRUE(snow);
  auto fx = [&] {
    return std::make_shared<EffectWidget>(animation::NewField(*snow, gfx::Rect::XYWH(0, 0, 10, 10)));
  };
  // A null image is enough because these pictures are compared by pointer and not drawn.
  auto pic = [] { return std::make_shared<Picture>(nullptr, gfx::Rect::XYWH(0, 0, 1, 1)); };
  struct Case {
    const char* name;
    std::vector<std::pair<char, int>> order;  // 'p' picture or 'e' effect, with its rank
    std::string lower, upper;                 // the pictures' positions in the order
  };
  const Case cases[] = {
      {"no effect", {{'p', 0}, {'p', 1}}, "01", ""},
      {"layers", {{'p', 0}, {'e', 1}, {'p', 2}, {'p', 1}}, "0", "23"},
      {"one rank: order decides", {{'p', 3}, {'e', 3}, {'p', 3}}, "0", "2"},
      {"a lower effect later in the order", {{'p', 0}, {'e', 2}, {'p', 1}, {'e', 1}, {'p', 2}}, "02", "4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Builder::Ranked> order;
    for (auto [kind, rank] : c.order) order.push_back({kind == 'e' ? std::shared_ptr<widgets::Widget>(fx()) : pic(), rank});
    DrawingParts parts = SplitParts(order);
    // Turns widgets back into their places in the order, one digit each, so a case must stay under
    // ten entries. An effect wrongly put in either part would show up as an extra digit.
    auto positions = [&](const std::vector<std::shared_ptr<widgets::Widget>>& ws) {
      std::string out;
      for (const auto& w : ws)
        for (size_t i = 0; i < order.size(); ++i)
          if (order[i].widget == w) out += static_cast<char>('0' + i);
      return out;
    };
    EXPECT_EQ(positions(parts.lower), c.lower);
    EXPECT_EQ(positions(parts.upper), c.upper);
    EXPECT_EQ(parts.effects.size(), static_cast<size_t>(std::ranges::count(c.order, 'e', &std::pair<char, int>::first)));
  }
}

TEST(LauncherView, BuildFailuresNameTheElement) {
  const auto red = SolidPNG(100, 10, {255, 0, 0, 255});
  auto strip = El("s", layout::TypeImage, 0, 0, 30, 10);
  strip.Image = "strip";
  // 100 px in 3 frames leaves 1 px over.
  strip.Frames = 3;
  auto missing = El("m", layout::TypeButton, 0, 0, 10, 10);
  // The theme has no such picture, and a button's normal art is required. This error comes
  // straight from the theme, so it names the image and not the element.
  missing.Image = "nothing";
  missing.Action = "start";
  auto flash = El("f", layout::TypeAnimation, 0, 0, 800, 600);
  flash.Animation = "lightning";
  flash.Count = 5;
  auto fog = El("g", layout::TypeAnimation, 0, 0, 800, 600);
  fog.Animation = "fog";
  // Wind set to 0 is not the same as wind left unset, which would build.
  fog.Wind = 0;
  auto unknown = El("u", layout::TypeAnimation, 0, 0, 800, 600);
  unknown.Animation = "nosuch";
  struct Case {
    const char* name;
    layout::Layout doc;
    // Only the start is compared, because the unknown effect's message goes on with the library's
    // own reason.
    std::string want;  // the message, or its start
  };
  layout::Layout noMain;
  const Case cases[] = {
      {"strip", MainOnly({strip}), R"(views: element "s": the image "strip" is 100 px wide, which does not divide into 3 frames)"},
      {"missing art", MainOnly({missing}), R"(theme: no image named "nothing" for theme "t")"},
      {"flash with a count", MainOnly({flash}),
       R"(views: element "f": "lightning" is a flash, which has no particles for count or wind to change)"},
      {"drift without wind", MainOnly({fog}),
       R"(views: element "g": "fog" only drifts sideways (fall 0), so a wind of 0 would leave it standing still)"},
      {"unknown effect", MainOnly({unknown}), R"(views: element "u": animations/nosuch: )"},
      {"no main view", noMain, R"(views: the layout has no "main" view)"},
  };
  const theme::Theme theme = TinyTheme({{"strip", red}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The library is needed for the effect cases: without it an animation element builds nothing
    // and its mistakes would go unnoticed.
    auto v = Build(c.doc, theme, animation::NewLibrary(assets::Embedded()));
    ASSERT_FALSE(v);
    EXPECT_TRUE(v.error().Message().starts_with(c.want)) << v.error().Message();
  }
  auto none = NewLauncherView({.theme = theme});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().Message(), "views: a layout is required");

  // Optional art may be missing: a button with only its normal picture builds.
  auto plain = El("p", layout::TypeButton, 0, 0, 10, 10);
  // The theme holds only "strip", so the hover, disabled and selected names derived from it are
  // all missing.
  plain.Image = "strip";
  plain.Action = "exit";
  EXPECT_TRUE(Build(MainOnly({plain}), theme));
}

}  // namespace
}  // namespace vxo::ui::views
