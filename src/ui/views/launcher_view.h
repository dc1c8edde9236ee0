// The main view: the launcher's window content built from the layout's "main" view. It
// shows the status line and the progress, shows and hides elements by phase, plays the
// effects triggered by a phase, turns buttons on and off by what the controller allows,
// and draws in the composer's three parts (below the effects, the effects, above them).
// Interface thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "ui/views/builder.h"
#include "ui/views/container_layer.h"
#include "ui/widgets/container.h"
#include "ui/widgets/label.h"
#include "ui/widgets/progress_bar.h"

namespace vxo::ui::views {

// What the controller allows now.
struct ButtonState {
  bool FullCheck = false, Start = false, Cancel = false;
  bool operator==(const ButtonState&) const = default;
};

// What the main view is built from.
struct LauncherViewOptions {
  theme::Theme theme;
  const layout::Layout* layout = nullptr;
  std::vector<std::string> languages = {};  // the enabled interface languages
  std::string activeLanguage = {};
  gfx::FontBook fonts = {};
  Translate translate = {};
  std::optional<animation::Library> animations = {};  // none: no effects
  animation::Random rand = {};                        // empty: the effects seed their own
  animation::TimePoint start = {};                    // zero: now
};

class LauncherView final : public ContainerLayer, public MainParts {
 public:
  // Set by the controller; each may stay empty.
  std::function<void()> OnFullCheck, OnRepair, OnStart, OnCancel, OnExit, OnMinimize;
  std::function<void(const std::string& language)> OnLanguage;
  std::function<void(const std::string& url)> OnLink;

  // True when the text changed (the caller redraws then).
  bool SetStatus(std::string text);
  std::string Status() const;
  // True when the drawn bar changed.
  bool SetProgress(double fraction);
  double Progress() const;

  // Shows and hides by phase; plays the effects triggered by a new phase and cancels the others.
  void SetPhase(const std::string& phase);
  // Takes over a phase without playing or cancelling any effect.
  void RestorePhase(const std::string& phase);
  const std::string& Phase() const { return phase_; }

  void SetButtons(ButtonState state);
  ButtonState Buttons() const { return state_; }
  // While locked (the game is being started) every button is off.
  void SetLocked(bool locked);
  bool Locked() const { return locked_; }

  const std::string& ActiveLanguage() const { return activeLanguage_; }
  // The buttons carrying an action, in document order; language buttons by language.
  const std::vector<std::shared_ptr<widgets::ImageButton>>& ButtonsFor(const std::string& action) const;
  const std::vector<std::shared_ptr<widgets::ImageButton>>& LanguageButtons(const std::string& language) const;
  // The widget built for the element `name`, or null.
  std::shared_ptr<widgets::Widget> Element(const std::string& name) const;
  // The drawing parts, for tests: below the effects, the effects, above them.
  size_t LowerCount() const { return lower_.size(); }
  size_t UpperCount() const { return upper_.size(); }
  size_t EffectCount() const { return effects_.size(); }


  // MainParts
  void DrawLower(gfx::Canvas& canvas) override;
  void DrawEffects(gfx::Canvas& device, double scale) override;
  void DrawUpper(gfx::Canvas& canvas) override;
  bool HasEffects() override;
  window::TickResult TickParts(widgets::TimePoint now) override;

 private:
  friend Result<std::shared_ptr<LauncherView>> NewLauncherView(LauncherViewOptions opts);
  LauncherView() = default;
  void apply();
  void showByPhase();

  std::shared_ptr<widgets::Label> status_;
  std::shared_ptr<widgets::ProgressBar> progress_;
  std::map<std::string, std::vector<std::shared_ptr<widgets::ImageButton>>, std::less<>> byAction_, languageButtons_;
  std::map<std::string, std::shared_ptr<widgets::Widget>, std::less<>> byName_;
  std::string activeLanguage_;
  ButtonState state_;
  bool locked_ = false;
  std::string phase_;
  std::vector<Builder::Phased> phased_;
  std::vector<Builder::Triggered> triggered_;
  std::vector<std::shared_ptr<widgets::Widget>> lower_, upper_;
  std::vector<std::shared_ptr<EffectWidget>> effects_;
};

// Builds the layout's "main" view. Errors: "views: a layout is required", "views: the
// layout has no \"main\" view", and the first element that cannot be built.
[[nodiscard]] Result<std::shared_ptr<LauncherView>> NewLauncherView(LauncherViewOptions opts);

// The drawing order split around the effects: the effects, and the widgets below and
// above the first effect of the lowest rank (everything below when there is none).
struct DrawingParts {
  std::vector<std::shared_ptr<widgets::Widget>> lower, upper;
  std::vector<std::shared_ptr<EffectWidget>> effects;
};
DrawingParts SplitParts(const std::vector<Builder::Ranked>& order);

}  // namespace vxo::ui::views
