#include "render.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <chrono>
#include <optional>

#include "assets/fs.h"
#include "base/fmt.h"
#include "i18n/i18n.h"
#include "quicklogin/quicklogin.h"
#include "ui/animation/library.h"
#include "ui/gfx/composer.h"
#include "ui/gfx/fonts.h"
#include "ui/layout/layout.h"
#include "ui/theme/theme.h"
#include "ui/views/launcher_view.h"
#include "ui/views/login_overlay.h"
#include "ui/views/message_panels.h"
#include "ui/views/panel.h"
#include "ui/views/quicklogin_overlay.h"
#include "ui/views/scene.h"
#include "ui/views/tooltip.h"
#include "updater/status_text.h"

namespace vxo::tools::screens {

namespace {

namespace gfx = ui::gfx;
namespace views = ui::views;
namespace layout = ui::layout;

constexpr std::string_view kTheme = "VXOstrel";
// The "christmas" screen: the main view ready in the Christmas theme, its snow falling.
constexpr std::string_view kChristmas = "christmas";
constexpr std::string_view kChristmasTheme = "VXOstrel Christmas";
// The Quick Login editor over the main view, both in the Christmas theme.
constexpr std::string_view kChristmasQuickLogin = "christmas-quickLogin";
// The main view ready, the pointer resting on the repair button until its tooltip shows.
constexpr std::string_view kTooltip = "tooltip";
constexpr std::string_view kMainPrefix = "main-";
// The phase the panels are shown over.
constexpr std::string_view kReady = "ready";
constexpr std::string_view kAccount = "player_one";

// What every screen is drawn from, loaded once.
struct Shared {
  i18n::Bundle bundle;
  layout::Layout doc, christmas;
  std::shared_ptr<const gfx::FontSet> fonts;
  std::vector<std::string> languages;  // the enabled ones
};

// The first call loads and later calls return the same object. A failed load is kept too, so
// Render and AllShots report the same error again instead of retrying.
const Result<Shared>& shared() {
  static const Result<Shared> s = []() -> Result<Shared> {
    auto bundle = i18n::Load();
    if (!bundle) return Fail(bundle);
    auto doc = layout::Load(assets::Embedded(), kTheme);
    if (!doc) return Fail(doc);
    auto christmas = layout::Load(assets::Embedded(), kChristmasTheme);
    if (!christmas) return Fail(christmas);
    // The compiled-in face for every font the layout names and for the text fields.
    auto fonts = gfx::NewFontSet({});
    // Has to come before the return below, which moves fonts away and would leave a null pointer
    // here. Render calls shared() before it builds a view, so the default is set by then.
    gfx::SetDefaultFonts(fonts);
    std::vector<std::string> languages;
    for (const auto& l : bundle->Languages()) languages.push_back(l.Code);
    return Shared{std::move(*bundle), std::move(*doc), std::move(*christmas), std::move(fonts), std::move(languages)};
  }();
  return s;
}

// Message key to the text in the interface language.
using Text = std::function<std::string(std::string_view key)>;

// The main view's look in each phase: the buttons the controller allows, the bar and a
// status text from the language files.

Result<void> showPhase(views::LauncherView& v, std::string_view phase, const Text& text, const i18n::Bundle& bundle,
                       std::string_view lang) {
  if (phase == "loading") {
    v.SetButtons({});
    v.SetProgress(0);
    v.SetStatus(text("fetch.versionList"));
  } else if (phase == "updating") {
    // A download under way, with the figures the engine adds once its rate is steady.
    v.SetButtons({.Cancel = true});
    v.SetProgress(0.35);
    const updater::PlayerUnits units(&bundle, lang);
    v.SetStatus(updater::ComposeStatus(bundle.T(lang, "download.progress", 147, 404),
                                       units.Amounts(1'288'490'189, 3'650'722'202, 13'107'200, 185), "")
                    .text);
  } else if (phase == "retry") {
    // The version list could not be had: Full check fetches it again.
    v.SetButtons({.FullCheck = true});
    v.SetProgress(0);
    v.SetStatus(text("fetch.versionList.failed"));
    phase = "loading";
  } else if (phase == "diskFull") {
    // The disk filled during the download: the bar shows how far it got.
    v.SetButtons({.FullCheck = true, .Start = true});
    v.SetProgress(0.8);
    v.SetStatus(text("result.diskFull"));
    phase = "ready";
  } else if (phase == "checked") {
    // A full check that mended nothing.
    v.SetButtons({.FullCheck = true, .Start = true});
    v.SetProgress(1);
    v.SetStatus(bundle.T(lang, "result.allChecked", 404, "7"));
    phase = "ready";
  } else if (phase == "ready" || phase == "launching") {
    v.SetButtons({.FullCheck = true, .Start = true});
    v.SetProgress(1);
    if (phase == "ready") {
      v.SetStatus(bundle.T(lang, "result.upToDate", "7"));
    } else {
      v.SetLocked(true);
      v.SetStatus(text("login.successful"));
    }
  } else {
    return Fail(Errorf("screens: no main view phase %q", phase));
  }
  v.SetPhase(std::string(phase));
  return {};
}

// Sample Quick Login profiles: rows 1 and 3 taken.
quicklogin::List sampleProfiles() {
  quicklogin::List list;
  list[0] = quicklogin::Profile{
      .Name = "Main", .Account = std::string(kAccount), .Password = "secret-pass", .Icon = "tank"};
  list[2] = quicklogin::Profile{.Name = "Trader", .Account = "trader_two", .Password = "secret-pass", .Icon = "trader"};
  return list;
}

// Puts the panels of `screen` on the scene over the main view.
Result<void> pushPanels(views::Scene& scene, std::string_view screen, const views::PanelOptions& po,
                        const Text& text, const i18n::Bundle& bundle, std::string_view lang) {
  const layout::Layout& doc = *po.layout;
  if (screen == "error") {
    auto p = views::NewErrorOverlay(po, text("error.maintenance"), views::ErrorOriginOverMain(doc));
    if (!p) return Fail(p);
    scene.PushOverlay(*p);
  } else if (screen == "confirm") {
    auto p = views::NewConfirmOverlay(po, text("repair.confirm"), views::ConfirmOriginOverMain(doc));
    if (!p) return Fail(p);
    scene.PushOverlay(*p);
  } else if (screen == "login" || screen == "error-over-login") {
    auto p = views::NewLoginOverlay(po, std::string(kAccount));
    if (!p) return Fail(p);
    (*p)->SetSlots(sampleProfiles());
    scene.PushOverlay(*p);
    if (screen == "error-over-login") {
      auto [r, ok] = scene.TopOverlayBounds();
      if (!ok) return Fail(Error("screens: the sign-in panel has no rectangle"));
      auto e = views::NewErrorOverlay(po, text("error.invalidCredentials"), views::ErrorOriginOver(doc, r.Min, r.Max));
      if (!e) return Fail(e);
      scene.PushOverlay(*e);
    }
  } else if (screen == "startup-failed") {
    // No connection to the update server at start, with what to do next.
    auto p = views::NewErrorOverlay(po, text("fetch.versionList.noConnection") + "\n\n" + text("hint.startupRetry"),
                                    views::ErrorOriginOverMain(doc));
    if (!p) return Fail(p);
    scene.PushOverlay(*p);
  } else if (screen == "check-first") {
    // START on a folder that a stopped update left: the check runs first.
    auto p = views::NewErrorOverlay(po, text("start.checkFirst"), views::ErrorOriginOverMain(doc));
    if (!p) return Fail(p);
    scene.PushOverlay(*p);
  } else if (screen == "info") {
    // The log was sent (F8): good news, with its reference to copy.
    auto p = views::NewInfoOverlay(po, bundle.T(lang, "log.uploadSucceeded", 4711), "4711",
                                   views::InfoOriginOverMain(doc));
    if (!p) return Fail(p);
    scene.PushOverlay(*p);
  } else if (screen == "focus") {
    // The keyboard stepped from the password field to the sign-in button (Tab).
    auto p = views::NewLoginOverlay(po, std::string(kAccount));
    if (!p) return Fail(p);
    (*p)->SetSlots(sampleProfiles());
    (*p)->Paste("secret-pass");
    (*p)->FocusNext();
    scene.PushOverlay(*p);
  } else if (screen == kChristmasQuickLogin) {
    // Half filled in: the account typed, so the editor says what is missing.
    auto p = views::NewQuickLoginOverlay(po);
    if (!p) return Fail(p);
    (*p)->Paste(kAccount);
    (*p)->FocusNext();
    scene.PushOverlay(*p);
  } else if (screen == "quickLogin") {
    // Typed as a player types: the account, Tab, the password, then a class icon.
    auto p = views::NewQuickLoginOverlay(po);
    if (!p) return Fail(p);
    (*p)->Paste(kAccount);
    (*p)->FocusNext();
    (*p)->Paste("secret-pass");
    (*p)->PickIcon("heal");
    scene.PushOverlay(*p);
  } else if (screen == "profile") {
    auto p = views::NewProfileOverlay(po);
    if (!p) return Fail(p);
    (*p)->Paste("Healer");
    scene.PushOverlay(*p);
  } else {
    return Fail(Errorf("screens: no screen %q", screen));
  }
  return {};
}

std::string scaleText(double scale) { return FormatFloat(scale); }

}  // namespace

const std::vector<std::string>& ScreenNames() {
  static const std::vector<std::string> names = {
      "main-loading", "main-updating", "main-ready", "main-launching", "error",
      "confirm",      "login",         "quickLogin", "profile",        "error-over-login",
      std::string(kChristmas), std::string(kTooltip), "info", "focus", std::string(kChristmasQuickLogin),
      "main-retry", "startup-failed", "main-diskFull", "main-checked", "check-first",
  };
  return names;
}

// Scale varies fastest, then language, then screen: with en and ru enabled, 11 names give 11 * 2 *
// 2 = 44 shots. Fails only when shared() failed to load.
Result<std::vector<Shot>> AllShots() {
  const auto& s = shared();
  if (!s) return Fail(s);
  std::vector<Shot> out;
  for (const auto& screen : ScreenNames())
    for (const auto& lang : s->languages)
      for (double scale : kScales) out.push_back({screen, lang, scale});
  return out;
}

// Loads nothing and so cannot fail; if en or ru were not enabled, Render would be the one to
// report it.
std::vector<Shot> GoldenShots() {
  return {{"main-ready", "en", 1}, {"main-ready", "ru", 1}, {"login", "en", 1}, {"login", "ru", 1}};
}

std::string FileName(const Shot& shot) {
  return shot.Screen + "-" + shot.Language + "@" + scaleText(shot.Scale) + "x.png";
}

Result<gfx::RGBA> Render(const Shot& shot) {
  const auto& s = shared();
  if (!s) return Fail(s);
  const std::string& lang = shot.Language;
  if (std::ranges::find(s->languages, lang) == s->languages.end())
    return Fail(Errorf("screens: no enabled language %q", lang));
  if (!(shot.Scale >= 1)) return Fail(Errorf("screens: the scale %s is below 1", scaleText(shot.Scale)));
  const auto& names = ScreenNames();
  if (std::ranges::find(names, shot.Screen) == names.end()) return Fail(Errorf("screens: no screen %q", shot.Screen));

  const bool christmas = shot.Screen == kChristmas || shot.Screen == kChristmasQuickLogin;
  auto theme = ui::theme::New(assets::Embedded(), christmas ? kChristmasTheme : kTheme, lang);
  if (!theme) return Fail(theme);
  const layout::Layout& doc = christmas ? s->christmas : s->doc;
  const i18n::Bundle& bundle = s->bundle;
  const Text text = [&bundle, lang](std::string_view key) { return bundle.T(lang, key); };

  // Effects only on the Christmas screen, from a seeded source and a fixed moment: a
  // field starts spread over its area, so its first frame is the same on every run.
  views::LauncherViewOptions mo{.theme = *theme,
                                 .layout = &doc,
                                 .languages = s->languages,
                                 .activeLanguage = lang,
                                 .fonts = gfx::FontBook(s->fonts),
                                 .translate = text,
                                 .animations = shot.Screen == kChristmas
                                                   ? std::optional(ui::animation::NewLibrary(assets::Embedded()))
                                                         : std::nullopt,
                                 .rand = ui::animation::SeededRandom(2512),
                                 .start = ui::animation::TimePoint{} + std::chrono::hours(1)};
  auto main = views::NewLauncherView(std::move(mo));
  if (!main) return Fail(main);

  const bool inPhase = shot.Screen.starts_with(kMainPrefix);
  const bool mainOnly = inPhase || shot.Screen == kChristmas || shot.Screen == kTooltip;
  const std::string_view phase = inPhase                           ? std::string_view(shot.Screen).substr(kMainPrefix.size())
                                 : shot.Screen == "startup-failed" ? "retry"
                                 : shot.Screen == "check-first"    ? "updating"
                                                                   : kReady;
  if (auto r = showPhase(**main, phase, text, bundle, lang); !r) return Fail(r);

  auto scene = views::NewScene(*main);
  // A clock that only the tooltip's rest moves.
  ui::widgets::TimePoint now = ui::widgets::TimePoint{} + std::chrono::hours(1);
  scene->Now = [&now] { return now; };
  scene->SetTooltip(views::TooltipFromLayout(doc, gfx::FontBook(s->fonts)));
  if (shot.Screen == kTooltip) {
    const auto repair = (*main)->Element("repairClient");
    if (!repair) return Fail(Error("screens: the main view has no repair button"));
    const gfx::Rect r = repair->Bounds();
    scene->MouseMove({(r.Min.X + r.Max.X) / 2, (r.Min.Y + r.Max.Y) / 2}, true);
    now += scene->Tip().style.Delay;
    scene->Tick();
  }
  if (!mainOnly) {
    const views::PanelOptions po{
        .theme = *theme, .layout = &doc, .fonts = gfx::FontBook(s->fonts), .translate = text};
    if (auto r = pushPanels(*scene, shot.Screen, po, text, bundle, lang); !r) return Fail(r);
  }

  // The window's frame: device size rounded half up, composed in its three parts.
  const layout::Size size = doc.Scene;
  const auto device = [&](int logical) { return static_cast<int>(logical * shot.Scale + 0.5); };
  gfx::Composer composer(size.Width, size.Height);
  auto frame = gfx::RGBA::New(gfx::Rect::XYWH(0, 0, device(size.Width), device(size.Height)));
  composer.Compose(*scene, frame, shot.Scale);
  return frame;
}

}  // namespace vxo::tools::screens
