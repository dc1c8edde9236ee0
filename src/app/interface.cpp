// The interface of the windowed run: language, theme and layout, fonts, the main view
// and the window, the ways the controller changes the view, and the language switch.
#include <ctime>
#include <map>

#include "app/controller.h"
#include "assets/fs.h"
#include "base/filepath.h"
#include "base/fmt.h"
#include "platform/files.h"
#include "platform/local_time.h"
#include "ui/views/tooltip.h"

namespace vxo::app {

namespace views = ui::views;

// Looks the language up at each call, so a callback that holds this controller follows a language
// switch.
std::string App::text(std::string_view key) const { return texts_->T(language_, key); }

// The texts must be loaded first. An empty stored value, as on a first run, falls back without a
// warning; a warning is kept for a language that was stored but is not offered.
std::string App::resolveLanguage() const {
  const std::string stored = store_.Language();
  if (texts_->Has(stored)) return stored;
  if (!stored.empty()) log.Warn("the stored language is not available; falling back", "stored", stored);
  return texts_->Default().Code;
}

Result<void> App::loadLayout() {
  auto settings = ui::theme::LoadSettings(assets::Embedded());
  if (!settings) return Fail(Errorf("loading the theme settings: %w", settings.error()));
  const CivilTime local = platform::LocalTime(std::time(nullptr));
  const std::string calendar = settings->ThemeFor(local.month, local.day);
  std::string name = calendar;
  if (!cfg_.Theme().empty()) {
    name = cfg_.Theme();
    log.Info("wearing the theme named on the command line instead of the calendar's", "theme", name, "calendar",
             calendar);
  }
  auto theme = ui::theme::New(assets::Embedded(), name, language_);
  if (!theme) return Fail(Errorf("resolving the theme: %w", theme.error()));
  auto layout = ui::layout::Load(assets::Embedded(), name);
  if (!layout) return Fail(Errorf("loading the interface layout: %w", layout.error()));
  theme_ = std::move(*theme);
  layout_ = std::move(*layout);
  if (!animations_) animations_ = ui::animation::NewLibrary(assets::Embedded());
  return {};
}

// Rebuilds the font book for the current language and replaces the old one at the end. Texts,
// theme and layout must be loaded already. A language's font hint counts only when the layout
// defines a font of that name; otherwise the default name is used.
void App::loadFonts() {
  std::string defaultName = "default";
  if (auto lang = texts_->Lang(language_); lang && !lang->FontHint.empty()) {
    if (layout_->Fonts.contains(lang->FontHint)) {
      defaultName = lang->FontHint;
      log.Info("this language asks for its own font", "language", language_, "font", lang->FontHint);
    } else {
      log.Warn("this language asks for a font the layout does not define; using the default one", "language",
               language_, "font", lang->FontHint);
    }
  }
  // A font file shipped with the client: the first theme of the chain that has it.
  const std::vector<std::string> chain = theme_->Chain();
  // Holds its own copy of the chain, so the lookup does not depend on the theme member staying
  // unchanged.
  const ui::gfx::FontLookup shipped = [chain](const std::string& file) -> std::optional<std::string> {
    for (const std::string& theme : chain) {
      if (auto data = assets::Embedded().ReadFile(ui::layout::FontPath(theme, file))) return std::string(*data);
    }
    return std::nullopt;
  };
  // Remembers each set by name, including a null one for a font that could not be made. The
  // default font is asked for before the loop and again inside it, and is built once.
  std::map<std::string, std::shared_ptr<const ui::gfx::FontSet>> made;
  auto setFor = [&](const std::string& name) -> std::shared_ptr<const ui::gfx::FontSet> {
    if (auto it = made.find(name); it != made.end()) return it->second;
    auto font = layout_->Fonts.find(name);
    auto set = font == layout_->Fonts.end() ? nullptr : ui::gfx::NewFontSetFrom(shipped, font->second.Files);
    made[name] = set;
    return set;
  };
  auto def = setFor(defaultName);
  // With no usable set from the layout, the built-in default fonts stand in, so the book has a
  // base to start from.
  if (!def) def = ui::gfx::DefaultFonts();
  ui::gfx::FontBook book(def);
  for (const auto& [name, font] : layout_->Fonts) {
    if (auto set = name.empty() ? nullptr : setFor(name)) book.Add(name, set);
  }
  fonts_ = std::move(book);
  ui::gfx::SetDefaultFonts(def);
}

// The layout is passed as a pointer into this controller and the translator captures it, so a
// panel must not outlive the run. The theme is fixed at this moment, while the translator reads
// the language at each call.
views::PanelOptions App::panelOptions() {
  return {.theme = theme_->ForLanguage(language_),
          .layout = &*layout_,
          .fonts = fonts_,
          .translate = [this](std::string_view key) { return text(key); }};
}

// Builds and wires a view without installing it in any member. The caller decides when to swap it
// in, which lets onLanguage keep the old view if this fails.
Result<std::shared_ptr<views::LauncherView>> App::buildView() {
  std::vector<std::string> languages;
  for (const i18n::Lang& l : texts_->Languages()) languages.push_back(l.Code);
  auto v = views::NewLauncherView({.theme = theme_->ForLanguage(language_),
                                   .layout = &*layout_,
                                   .languages = std::move(languages),
                                   .activeLanguage = language_,
                                   .fonts = fonts_,
                                   .translate = [this](std::string_view key) { return text(key); },
                                   .animations = animations_});
  if (!v) return Fail(v);
  views::LauncherView& view = **v;
  view.OnFullCheck = [this] { onFullCheck(); };
  view.OnRepair = [this] { onRepair(); };
  view.OnCancel = [this] { onCancel(); };
  view.OnStart = [this] { onStart(); };
  view.OnExit = [this] { onExit(); };
  view.OnMinimize = [this] { onMinimize(); };
  view.OnLanguage = [this](const std::string& code) { onLanguage(code); };
  view.OnLink = [this](const std::string& url) { openURL(url); };
  return v;
}

Result<void> App::buildWindow() {
  auto view = buildView();
  if (!view) return Fail(view);
  view_ = *view;
  scene_ = views::NewScene(view_);
  scene_->SetTooltip(views::TooltipFromLayout(*layout_, fonts_));
  scene_->OnKey = [this](int key) { onShortcut(key); };
  auto icon = assets::Embedded().ReadFile("app.ico");
  if (!icon) return Fail(Errorf("reading the application icon: %w", icon.error()));
  auto window = ui::window::Window::New(cfg_.Title(), *icon, *scene_, layout_->Scene.Width, layout_->Scene.Height);
  if (!window) return Fail(window);
  window_ = std::move(*window);
  scene_->Redraw = [this] { window_->Redraw(); };
  view_->SetButtons({});
  view_->SetPhase("loading");
  status_ = Phrase::Key("fetch.versionList");
  view_->SetStatus(status_.Render(*texts_, language_));
  return {};
}

void App::setStatus(const std::string& text) {
  status_ = Phrase::Fixed(text);
  if (view_->SetStatus(text)) window_->Redraw();
}

void App::setProgress(double fraction) {
  if (view_->SetProgress(fraction)) window_->Redraw();
}

void App::offer(Offer what) {
  using B = ui::views::ButtonState;
  const auto [phase, buttons] = [what]() -> std::pair<const char*, B> {
    switch (what) {
      case Offer::Fetching: return {"loading", {.FullCheck = false, .Start = false, .Cancel = true}};
      case Offer::Retry: return {"loading", {.FullCheck = true, .Start = false, .Cancel = false}};
      case Offer::Nothing: return {"loading", {.FullCheck = false, .Start = false, .Cancel = false}};
      case Offer::Updating: return {"updating", {.FullCheck = false, .Start = false, .Cancel = false}};
      case Offer::CancellableUpdate: return {"updating", {.FullCheck = false, .Start = false, .Cancel = true}};
      case Offer::Ready: break;
    }
    return {"ready", {.FullCheck = true, .Start = true, .Cancel = false}};
  }();
  view_->SetPhase(phase);
  view_->SetButtons(buttons);
  window_->Redraw();
}

// Failing to remove the file is logged and does not stop the caller. Nothing is touched when
// multiple languages are switched off.
void App::prepareLocalization() const {
  if (!cfg_.MultiLangEnabled()) return;
  const std::string path = filepath::Join({cfg_.SystemDir(), "Localization.ini"});
  if (!platform::Exists(path)) return;
  if (auto r = platform::Remove(path); !r) {
    log.Warn("could not remove the client's active language file", "path", path, "error", r.error().Message());
    return;
  }
  log.Info("removed the client's active language file", "path", path);
}

void App::onLanguage(const std::string& code) {
  if (code == language_ || !texts_->Has(code)) return;
  log.Info("the user switched language", "from", language_, "to", code);
  // An update under way runs again in the new language once this one has stopped (one
  // the player already cancelled stays cancelled).
  if (updating_ && cancelUpdate_) restart_ = update_;
  stopUpdate();
  language_ = code;
  store_.SetLanguage(code);
  loadFonts();
  auto next = buildView();
  if (!next) {
    log.Error("could not rebuild the interface for the new language", "language", code, "error",
              next.error().Message());
    return;
  }
  views::LauncherView& v = **next;
  v.SetStatus(status_.Render(*texts_, language_));
  v.SetProgress(view_->Progress());
  v.SetButtons(view_->Buttons());
  v.RestorePhase(view_->Phase());
  view_ = *next;
  scene_->SetMain(view_);
  window_->Redraw();
}

void App::onMinimize() {
  log.Info("the user minimised the launcher");
  window_->Minimize();
}

void App::onExit() {
  log.Info("the user closed the launcher");
  restart_.reset();
  stopUpdate();
  window_->Close();
}

void App::stopUpdate() {
  if (!cancelUpdate_) return;
  // Taken out of the member and cleared before it is called, so a second call, even one made from
  // within the cancellation, finds nothing left to cancel.
  auto cancel = std::move(cancelUpdate_);
  cancelUpdate_ = nullptr;
  cancel();
}

}  // namespace vxo::app
