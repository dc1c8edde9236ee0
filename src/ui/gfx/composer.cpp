/*
 * Builds a device frame from cached layer images. A rebuild draws lower, then upper, into one
 * logical canvas, compares each stage with its previous copy and scales the rectangle that
 * differs. The keep mask and plain flags are updated from those rectangles. Compose then copies
 * the full scaled frame and, with effects, adds what they changed relative to the scaled lower
 * layer.
 */
#include "ui/gfx/composer.h"

#include <algorithm>
#include <cstring>

namespace vxo::ui::gfx {

Composer::Composer(int width, int height)
    : full_(NewCanvas(width, height)),
      upper_(NewCanvas(width, height)),
      fullPrev_(RGBA::New(Rect::XYWH(0, 0, width, height))),
      lowerPrev_(RGBA::New(Rect::XYWH(0, 0, width, height))),
      upperPrev_(RGBA::New(Rect::XYWH(0, 0, width, height))) {}

Composer NewComposer(int width, int height) { return Composer(width, height); }

bool Composer::Compose(Parts& parts, RGBA& dst, double scale) {
  bool effects = parts.HasEffects();
  Point size{dst.Width(), dst.Height()};
  bool rebuilt = !valid_ || size != size_ || scale != scale_ || effects != effects_;
  // Must be read before rebuild, which overwrites size_, scale_ and effects_ with the new values;
  // effects_ here still describes the previous frame, whose effects have to be erased.
  const bool whole = !composed_ || size != size_ || scale != scale_ || effects || effects_;
  composed_ = true;
  if (rebuilt) rebuild(parts, size, effects, scale);
  lastChanged_ = whole ? dst.Bounds : rebuilt ? lastScaled_ : Rect{};
  if (!effects) {
    std::memcpy(dst.Pix.data(), fullScaled_.Pix.data(), std::min(dst.Pix.size(), fullScaled_.Pix.size()));
    return rebuilt;
  }
  RGBA& work = work_.Image();
  // Starting from the lower layer each time keeps effects from piling up and makes work minus
  // lower exactly this frame's effects.
  std::memcpy(work.Pix.data(), lowerScaled_.Pix.data(), std::min(work.Pix.size(), lowerScaled_.Pix.size()));
  parts.RenderEffects(work_, scale);
  std::memcpy(dst.Pix.data(), fullScaled_.Pix.data(), std::min(dst.Pix.size(), fullScaled_.Pix.size()));
  addEffects(dst, work, lowerScaled_, keep_.keep, plain_);
  return rebuilt;
}

void Composer::resize(Point size, double scale) {
  if (!haveDevice_ || size != size_) {
    Rect r = Rect::XYWH(0, 0, size.X, size.Y);
    lowerScaled_ = RGBA::New(r);
    fullScaled_ = RGBA::New(r);
    work_ = NewCanvas(size.X, size.Y);
    size_t bytes = static_cast<size_t>(size.X) * static_cast<size_t>(size.Y) * 4;
    plain_.assign((bytes + 63) / 64, 0);
    haveDevice_ = true;
  }
  Point logical{full_.Width(), full_.Height()};
  hasScaler_ = logical != size;
  if (hasScaler_) {
    RegionScaler fresh = newRegionScaler(size, logical);
    fresh.tmp = std::move(scaler_.tmp);  // the scratch rows are size-independent: keep them
    fresh.line = std::move(scaler_.line);
    scaler_ = std::move(fresh);
  }
  keep_ = newKeeper(logical, size, std::move(keep_), scale);
  // The previous copies are logical and may still match, yet the new device images are empty or at
  // another scale, so full refreshes are forced.
  haveFull_ = haveLower_ = haveKeep_ = false;
}

void Composer::rebuild(Parts& parts, Point size, bool effects, double scale) {
  // Runs before size_ is assigned, because resize compares against the old size.
  if (!haveDevice_ || size != size_ || scale != scale_) resize(size, scale);
  size_ = size;
  scale_ = scale;
  effects_ = effects;
  valid_ = true;
  lastKeep_ = {};

  full_.Clear();
  parts.RenderLower(full_);
  Rect lowerRect;
  // The lower layer must be captured now, before RenderUpper draws over it in the same canvas.
  if (effects) {
    lowerRect = refresh(full_, lowerPrev_, lowerScaled_, haveLower_);
  } else {
    haveLower_ = false;
  }
  parts.RenderUpper(full_);
  Rect fullRect = refresh(full_, fullPrev_, fullScaled_, haveFull_);
  lastScaled_ = lowerRect.Union(fullRect);
  if (!effects) {
    haveKeep_ = false;
    return;
  }
  if (!haveKeep_ || !lowerRect.Empty() || !fullRect.Empty()) {
    upper_.Clear();
    parts.RenderUpper(upper_);
    // Only alpha feeds the keep mask, so a pure colour change leaves it alone.
    Rect changed = haveKeep_ ? alphaChangedRect(upper_.Image(), upperPrev_) : upper_.Bounds();
    if (!changed.Empty()) {
      copyRect(upperPrev_, upper_.Image(), changed);
      lastKeep_ = keep_.affected(changed);
      keep_.update(upper_.Image(), lastKeep_);
    }
    haveKeep_ = true;
  }
  refreshPlain(lowerRect.Union(fullRect).Union(lastKeep_));
}

Rect Composer::refresh(Canvas& src, RGBA& prev, RGBA& scaled, bool& have) {
  Rect r = have ? changedRect(src.Image(), prev) : src.Bounds();
  if (r.Empty()) return {};
  copyRect(prev, src.Image(), r);
  have = true;
  if (!hasScaler_) {
    copyRect(scaled, src.Image(), r);
    return r;
  }
  if (r == src.Bounds()) {
    src.ScaleTo(scaled);
    return scaled.Bounds;
  }
  Rect d = scaler_.affected(r);
  scaler_.scale(scaled, src.Image(), d);
  return d;
}

void Composer::refreshPlain(const Rect& r) {
  if (r.Empty()) return;
  size_t rowBytes = static_cast<size_t>(size_.X) * 4;
  // Whole rows are covered, rounded outwards to chunks: at width 90 a row is 360 bytes, so rows 10
  // to 13 give from = 3600 / 64 = 56 and to = 5103 / 64 = 79, exclusive.
  size_t from = static_cast<size_t>(r.Min.Y) * rowBytes / 64;
  size_t to = std::min(plain_.size(), (static_cast<size_t>(r.Max.Y) * rowBytes + 63) / 64);
  plainChunks(fullScaled_, lowerScaled_, keep_.keep, plain_, from, to);
}

}  // namespace vxo::ui::gfx
