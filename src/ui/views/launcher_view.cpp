/*
 * NewLauncherView builds the main view with a Builder, then takes over its widgets and sorts them
 * by action, language, phase and drawing part. Painting runs in three passes, lower, effects and
 * upper, so the effects can go to a device canvas at their own scale. The phase decides which
 * phased widgets show and which triggered effects play. The button state, the lock and the active
 * language decide which buttons are enabled, and apply() works that out afresh after each change.
 */
#include "ui/views/launcher_view.h"

#include <algorithm>
#include <climits>

#include "base/fmt.h"

namespace vxo::ui::views {

namespace {

constexpr std::string_view kMain = layout::ViewMain;

void DrawIfVisible(const widgets::Widget& w, gfx::Canvas& canvas) {
  if (w.Visible()) w.Draw(canvas);
}

}  // namespace

// Splits the widgets around one dividing effect. With background (rank 0), snow effect (1), button
// (1) and logo (2), the background goes to the lower part and the button and logo to the upper.
// All effects share one pass, so a widget placed between two effects ends up above both.
DrawingParts SplitParts(const std::vector<Builder::Ranked>& order) {
  DrawingParts parts;
  // The first effect of the lowest rank divides the rest.
  int lowest = INT_MAX;
  size_t first = order.size();
  for (size_t i = 0; i < order.size(); ++i) {
    // The strict comparison keeps the earliest effect when several share the lowest rank.
    if (dynamic_cast<EffectWidget*>(order[i].widget.get()) && order[i].rank < lowest) {
      lowest = order[i].rank;
      first = i;
    }
  }
  for (size_t i = 0; i < order.size(); ++i) {
    const auto& [w, rank] = order[i];
    if (auto fx = std::dynamic_pointer_cast<EffectWidget>(w)) {
      parts.effects.push_back(std::move(fx));
      continue;
    }
    // With no effect, `first` stays at order.size() and every widget goes to the lower part. The
    // rank is compared before the position because the list need not be sorted by rank.
    const bool above = first < order.size() && (rank > lowest || (rank == lowest && i > first));
    (above ? parts.upper : parts.lower).push_back(w);
  }
  return parts;
}

Result<std::shared_ptr<LauncherView>> NewLauncherView(LauncherViewOptions opts) {
  if (!opts.layout) return Fail(Error("views: a layout is required"));
  auto it = opts.layout->Views.find(std::string(kMain));
  if (it == opts.layout->Views.end()) return Fail(Errorf("views: the layout has no %q view", kMain));
  const layout::View& view = it->second;

  std::shared_ptr<LauncherView> v(new LauncherView());
  const layout::Size scene = opts.layout->Scene;
  v->c_ = widgets::NewContainer(gfx::Rect::XYWH(0, 0, scene.Width, scene.Height));
  v->activeLanguage_ = opts.activeLanguage;

  LauncherView* self = v.get();
  // The map holds addresses of the view's own members, so a handler assigned after this function
  // returns is still found at the click. The map itself is needed only during Build.
  const Actions actions = {
      {std::string(layout::ActionExit), &self->OnExit},
      {std::string(layout::ActionMinimize), &self->OnMinimize},
      {std::string(layout::ActionFullCheck), &self->OnFullCheck},
      {std::string(layout::ActionRepairClient), &self->OnRepair},
      {std::string(layout::ActionStart), &self->OnStart},
      {std::string(layout::ActionCancel), &self->OnCancel},
  };
  Builder b(std::move(opts.theme), std::move(opts.fonts), {0, 0});
  // The view owns the widgets that hold these, so `self` outlives every click.
  b.languageClick = [self](const std::string& lang) {
    if (auto cb = self->OnLanguage) cb(lang);
  };
  b.linkClick = [self](const std::string& url) {
    if (auto cb = self->OnLink) cb(url);
  };
  b.translate = std::move(opts.translate);
  b.languages = std::move(opts.languages);
  b.activeLanguage = opts.activeLanguage;
  b.animations = std::move(opts.animations);
  b.rand = std::move(opts.rand);
  b.start = opts.start;
  // This must follow the assignments above, since buttons copy the language and link callbacks
  // while they are built.
  if (auto built = b.Build(view, actions); !built) return Fail(built);

  // Either may be null when the layout binds no such widget; the status and progress methods allow
  // for that.
  v->status_ = b.Bound<widgets::Label>(layout::BindStatus);
  v->progress_ = b.Bound<widgets::ProgressBar>(layout::BindProgress);
  for (const layout::Element& e : view.Elements) {
    if (e.Action.empty()) continue;
    auto button = b.Named<widgets::ImageButton>(e.Name);
    // Null for an element that is not a button, or for a language button the Builder left out.
    if (!button) continue;
    v->byAction_[e.Action].push_back(button);
    // A language button is in both maps; apply() sets its state from this one.
    if (e.Action == layout::ActionChangeLanguage) v->languageButtons_[e.Language].push_back(button);
  }
  // Moved only now, because the Named calls above search this map.
  v->byName_ = std::move(b.byName);
  v->phased_ = std::move(b.phased);
  v->triggered_ = std::move(b.triggered);
  DrawingParts parts = SplitParts(b.order);
  v->lower_ = std::move(parts.lower);
  v->upper_ = std::move(parts.upper);
  v->effects_ = std::move(parts.effects);
  // The Builder records only effects with a non-empty trigger, so the empty phase cancels them all
  // and plays none.
  v->SetPhase("");
  // The buttons show what Buttons() says from the start: nothing is allowed yet.
  v->apply();
  // The container gets every widget, effects included, in drawing order. SplitParts copied the
  // pointers, so `order` is still whole.
  for (const auto& r : b.order) v->c_->Add(r.widget);
  return v;
}

bool LauncherView::SetStatus(std::string text) { return status_ && status_->SetText(std::move(text)); }
std::string LauncherView::Status() const { return status_ ? status_->Text() : std::string(); }
bool LauncherView::SetProgress(double fraction) { return progress_ && progress_->SetFraction(fraction); }
// -1 means there is no bar, which keeps it apart from a bar at 0.
double LauncherView::Progress() const { return progress_ ? progress_->Fraction() : -1; }

void LauncherView::showByPhase() {
  for (const auto& [w, phases] : phased_) SetShown(*w, std::ranges::find(phases, phase_) != phases.end());
}

void LauncherView::SetPhase(const std::string& phase) {
  // Compared before phase_ is overwritten. Moving from "a" to "b" plays the effects triggered by
  // "b"; setting "b" again leaves them as they are instead of restarting them.
  const bool changed = phase != phase_;
  phase_ = phase;
  showByPhase();
  for (const auto& [fx, trigger] : triggered_) {
    if (trigger != phase) {
      fx->Effect().Cancel();
    } else if (changed) {
      fx->Effect().Play();
    }
  }
}

// Changes what is shown without playing or cancelling effects. A later SetPhase with the same
// phase counts as unchanged, so it does not play them either.
void LauncherView::RestorePhase(const std::string& phase) {
  phase_ = phase;
  showByPhase();
}

void LauncherView::SetButtons(ButtonState state) {
  state_ = state;
  apply();
}

void LauncherView::SetLocked(bool locked) {
  locked_ = locked;
  apply();
}

// Works from the stored state alone, so SetButtons and SetLocked may come in either order. While
// locked, every button in these maps is disabled, whatever its own flag says.
void LauncherView::apply() {
  for (const auto& [action, buttons] : byAction_) {
    // The second loop handles these, since they also depend on the active language.
    if (action == layout::ActionChangeLanguage) continue;
    bool on = !locked_;
    if (action == layout::ActionStart) on = on && state_.Start;
    if (action == layout::ActionCancel) on = on && state_.Cancel;
    // Both actions share one flag. An action not named in these tests depends on the lock alone.
    if (action == layout::ActionFullCheck || action == layout::ActionRepairClient) on = on && state_.FullCheck;
    for (const auto& b : buttons) b->SetEnabled(on);
  }
  for (const auto& [lang, buttons] : languageButtons_) {
    for (const auto& b : buttons) b->SetEnabled(!locked_ && lang != activeLanguage_);
  }
}

const std::vector<std::shared_ptr<widgets::ImageButton>>& LauncherView::ButtonsFor(const std::string& action) const {
  // A static empty list, so that a reference can be returned when nothing matches.
  static const std::vector<std::shared_ptr<widgets::ImageButton>> none;
  auto it = byAction_.find(action);
  return it == byAction_.end() ? none : it->second;
}

const std::vector<std::shared_ptr<widgets::ImageButton>>& LauncherView::LanguageButtons(
    const std::string& language) const {
  static const std::vector<std::shared_ptr<widgets::ImageButton>> none;
  auto it = languageButtons_.find(language);
  return it == languageButtons_.end() ? none : it->second;
}

std::shared_ptr<widgets::Widget> LauncherView::Element(const std::string& name) const {
  auto it = byName_.find(name);
  return it == byName_.end() ? nullptr : it->second;
}

// The parts stack correctly only if painted in the order lower, effects, upper.
void LauncherView::DrawLower(gfx::Canvas& canvas) {
  for (const auto& w : lower_) DrawIfVisible(*w, canvas);
}

void LauncherView::DrawEffects(gfx::Canvas& device, double scale) {
  for (const auto& fx : effects_) fx->Effect().DrawScaled(device, scale);
}

void LauncherView::DrawUpper(gfx::Canvas& canvas) {
  for (const auto& w : upper_) DrawIfVisible(*w, canvas);
}

// A hidden effect, or one whose tick interval is zero, does not count.
bool LauncherView::HasEffects() {
  return std::ranges::any_of(effects_, [](const auto& fx) {
    return fx->Visible() && fx->TickInterval() > std::chrono::nanoseconds::zero();
  });
}

window::TickResult LauncherView::TickParts(widgets::TimePoint now) {
  window::TickResult r;
  // Tick stands before the `||` so that every effect advances; the other way round, the first true
  // result would skip the rest.
  for (const auto& fx : effects_) r.effects = fx->Tick(now) || r.effects;
  for (const auto* part : {&lower_, &upper_}) {
    for (const auto& w : *part) {
      // Widgets that are not Tickers are passed over. Their result is kept apart from that of the
      // effects, so the caller can tell which part reported true.
      if (auto* t = dynamic_cast<widgets::Ticker*>(w.get())) r.rest = t->Tick(now) || r.rest;
    }
  }
  return r;
}

}  // namespace vxo::ui::views
