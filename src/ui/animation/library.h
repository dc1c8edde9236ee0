// The effects of the compiled-in tree: an effect is a folder "animations/<name>" holding
// its "animation.json" and, for particles, its PNG pictures. The library loads each
// effect once per run and keeps it; an effect keeps its frames per display scale.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "assets/fs.h"
#include "base/error.h"
#include "ui/animation/config.h"
#include "ui/gfx/image.h"

namespace vxo::ui::animation {

// The folder holding one folder per effect, and the settings file in each.
inline constexpr std::string_view kRoot = "animations";
inline constexpr std::string_view kConfigFile = "animation.json";

// Whether `name` can name an effect: lower-case ASCII letters, digits, "-" and "_",
// at least one character.
bool ValidName(std::string_view name);

// Per picture (in folder order), its frames from left to right.
using FrameSet = std::vector<std::vector<gfx::RGBA>>;

// One loaded effect, read-only and shared by everything that shows it.
class Effect {
 public:
  Effect(std::string name, animation::Config config, std::vector<gfx::RGBA> images)
      : Name(std::move(name)), Config(std::move(config)), Images(std::move(images)) {}
  Effect(const Effect&) = delete;
  Effect& operator=(const Effect&) = delete;

  const std::string Name;
  const animation::Config Config;
  // The decoded pictures in folder order, premultiplied, origin 0,0. A flash draws
  // none of the pictures its folder may hold.
  const std::vector<gfx::RGBA> Images;

  // The frames of every picture at a display scale, made once per scale (compared
  // exactly) and kept for the run: at 1 the pictures cut into FrameCount frames,
  // otherwise those frames resampled. A scale that is not a positive finite number
  // gives the frames at 1. Safe from several threads.
  std::shared_ptr<const FrameSet> FrameImages(double scale) const;

 private:
  std::shared_ptr<const FrameSet> framesAt(double scale) const;  // mu_ held

  mutable std::mutex mu_;
  mutable std::map<double, std::shared_ptr<const FrameSet>> frames_;
};

using EffectPtr = std::shared_ptr<const Effect>;

// The effects loaded so far. Copies share the tree and the cache; Load may be called
// from any thread.
class Library {
 public:
  // The effect `name`, loaded from its folder on first use. Failures name the folder or
  // file at fault and are not kept, so a later call tries again.
  [[nodiscard]] Result<EffectPtr> Load(std::string_view name) const;

 private:
  struct State;
  friend Library NewLibrary(assets::FS fsys);
  explicit Library(std::shared_ptr<State> state) : state_(std::move(state)) {}

  std::shared_ptr<State> state_;
};

// An empty library over the tree (usually assets::Embedded()).
Library NewLibrary(assets::FS fsys);

}  // namespace vxo::ui::animation
