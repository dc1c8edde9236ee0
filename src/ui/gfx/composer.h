// The frame composer: turns a scene's three layers (lower art, upper controls, effects
// in between) into the device-size frame, re-rendering the static layers only after
// Invalidate and re-scaling only the rectangles that changed. Effects are drawn at
// device resolution every frame and show through the controls as far as the controls'
// own transparency lets them.
#pragma once

#include <vector>

#include "ui/gfx/canvas.h"
#include "ui/gfx/composer_parts.h"
#include "ui/gfx/image.h"
#include "ui/gfx/scale_axis.h"

namespace vxo::ui::gfx {

// What a scene offers to be composed.
class Parts {
 public:
  virtual ~Parts() = default;
  // Whether any effect layer is active now.
  virtual bool HasEffects() = 0;
  // Draws the effects on a device-size canvas that already holds the scaled lower layer.
  virtual void RenderEffects(Canvas& device, double scale) = 0;
  // Draws the lower layer on a logical-size canvas.
  virtual void RenderLower(Canvas& logical) = 0;
  // Draws the upper layer on a logical-size canvas, over whatever is there.
  virtual void RenderUpper(Canvas& logical) = 0;
};

class Composer {
 public:
  // A composer for a scene of width × height logical pixels; the device images are made
  // at the first Compose.
  Composer(int width, int height);

  // Fills `dst` (premultiplied RGBA, the device size) with the composed frame; true when
  // the lower and upper layers were rendered again in this call.
  bool Compose(Parts& parts, RGBA& dst, double scale);
  // The scene's static layers may have changed: the next Compose renders them again.
  void Invalidate() { valid_ = false; }
  // The device rectangle outside which the last Compose left `dst` as the Compose before
  // it had made it (the same `dst` each time): all of it at the first Compose, after a
  // change of size or scale and while effects are shown or were in the frame before.
  Rect LastChanged() const { return lastChanged_; }

  // For tests and diagnostics: whether logical and device sizes differ (a scaler exists),
  // and the device rectangles the last rebuild re-scaled or whose keep values it changed.
  bool HasScaler() const { return hasScaler_; }
  Rect LastScaled() const { return lastScaled_; }
  Rect LastKeep() const { return lastKeep_; }
  const Keeper& Keep() const { return keep_; }

 private:
  void rebuild(Parts& parts, Point size, bool effects, double scale);
  void resize(Point size, double scale);
  Rect refresh(Canvas& src, RGBA& prev, RGBA& scaled, bool& have);
  void refreshPlain(const Rect& r);

  Canvas full_, upper_;                  // logical
  RGBA fullPrev_, lowerPrev_, upperPrev_;  // logical
  Keeper keep_;
  std::vector<uint8_t> plain_;  // per 64-byte chunk of the device frame: 1 = plain
  RGBA lowerScaled_, fullScaled_;
  Canvas work_;  // device: where the effects are drawn
  RegionScaler scaler_;
  bool hasScaler_ = false;
  bool haveDevice_ = false, haveFull_ = false, haveLower_ = false, haveKeep_ = false;
  bool effects_ = false, valid_ = false;
  Point size_;
  double scale_ = 0;
  Rect lastKeep_, lastScaled_, lastChanged_;
  bool composed_ = false;
};

Composer NewComposer(int width, int height);

}  // namespace vxo::ui::gfx
