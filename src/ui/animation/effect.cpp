// An effect's frames per display scale: cut once, resampled once per scale, kept.
#include <cmath>

#include "ui/animation/library.h"
#include "ui/animation/pictures.h"

namespace vxo::ui::animation {

std::shared_ptr<const FrameSet> Effect::FrameImages(double scale) const {
  // A window never asks for these; answering with the unscaled frames keeps the cache
  // keys ordered (NaN has no place in a map).
  if (!std::isfinite(scale) || !(scale > 0)) scale = 1;
  std::lock_guard lock(mu_);
  return framesAt(scale);
}

std::shared_ptr<const FrameSet> Effect::framesAt(double scale) const {
  if (auto it = frames_.find(scale); it != frames_.end()) return it->second;
  FrameSet set;
  set.reserve(Images.size());
  if (scale == 1) {
    for (const gfx::RGBA& picture : Images) set.push_back(cutFrames(picture, Config.FrameCount()));
  } else {
    // Resample the cut frames rather than the strip, so no frame bleeds into the next.
    for (const auto& frames : *framesAt(1)) {
      auto& scaled = set.emplace_back();
      scaled.reserve(frames.size());
      for (const gfx::RGBA& frame : frames) scaled.push_back(scaleImage(frame, scale));
    }
  }
  auto shared = std::make_shared<const FrameSet>(std::move(set));
  frames_.emplace(scale, shared);
  return shared;
}

}  // namespace vxo::ui::animation
