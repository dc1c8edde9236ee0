/*
 * Stacks panels over one main layer and passes window input, drawing and ticks on to them. Input
 * goes to the single layer that target() or targetRef() gives, while drawing and ticking take in
 * the main layer and every panel. What a layer can do beyond the basics is found by dynamic_cast,
 * and a layer without the interface is passed over. A frame is drawn whole by Render, or in parts
 * by RenderLower, RenderEffects and RenderUpper.
 */
#include "ui/views/scene.h"

#include <algorithm>

namespace vxo::ui::views {

namespace {

// The smaller positive interval of the two; 0 when neither is positive.
std::chrono::nanoseconds SmallerPositive(std::chrono::nanoseconds a, std::chrono::nanoseconds b) {
  // Zero or less means no pace is asked for, so 0 and 100 ms give 100 ms, not 0.
  if (a <= std::chrono::nanoseconds::zero()) return b > std::chrono::nanoseconds::zero() ? b : std::chrono::nanoseconds::zero();
  if (b <= std::chrono::nanoseconds::zero()) return a;
  return std::min(a, b);
}

}  // namespace

Scene::Scene(std::shared_ptr<Layer> main) : main_(std::move(main)) {}

std::unique_ptr<Scene> NewScene(std::shared_ptr<Layer> main) { return std::make_unique<Scene>(std::move(main)); }

void Scene::SetMain(std::shared_ptr<Layer> main) {
  main_ = std::move(main);
  Redraw();
}

void Scene::PushOverlay(std::shared_ptr<Layer> panel) {
  // What lies below stops answering the pointer: its hovered control lets go at once,
  // and a tooltip over it goes.
  target().MouseMove({0, 0}, false);
  // This and the move above must precede the push, while target() still means the layer about to
  // be covered.
  tip_.Hide();
  overlays_.push_back(std::move(panel));
  Redraw();
}

// Only addresses are compared, and an unknown panel changes nothing. Erasing may drop the last
// reference and destroy the panel.
void Scene::Remove(const Layer* panel) {
  auto it = std::find_if(overlays_.begin(), overlays_.end(), [panel](const auto& l) { return l.get() == panel; });
  if (it == overlays_.end()) return;
  overlays_.erase(it);
  Redraw();
}

bool Scene::Contains(const Layer* panel) const {
  return std::any_of(overlays_.begin(), overlays_.end(), [panel](const auto& l) { return l.get() == panel; });
}

// The flag tells "no bounds to give" (no panel, or a top one that is not Bounded) from a real
// rectangle.
std::pair<gfx::Rect, bool> Scene::TopOverlayBounds() const {
  if (overlays_.empty()) return {gfx::Rect{}, false};
  auto* b = dynamic_cast<Bounded*>(overlays_.back().get());
  if (!b) return {gfx::Rect{}, false};
  return {b->Bounds(), true};
}

void Scene::Char(uint32_t code) {
  // Holds a reference for the whole call, since the handler may remove its own panel from the
  // scene.
  const auto keep = targetRef();
  auto* k = dynamic_cast<KeyHandler*>(keep.get());
  if (k && k->Char(static_cast<char32_t>(code))) Redraw();
}

gfx::Cursor Scene::CursorAt(gfx::Point p) { return target().CursorAt(p); }

// With a panel up the main layer is not asked. The whole area of a Bounded top panel counts, and
// elsewhere that panel decides.
bool Scene::Interactive(gfx::Point p) {
  if (overlays_.empty()) return main_->Interactive(p);
  Layer& top = *overlays_.back();
  if (auto* b = dynamic_cast<Bounded*>(&top); b && b->Bounds().Contains(p)) return true;
  return top.Interactive(p);
}

void Scene::Key(int virtualKey, gfx::KeyModifiers mods) {
  const auto keep = targetRef();
  auto* k = dynamic_cast<KeyHandler*>(keep.get());
  if (k && k->Key(virtualKey, mods)) {
    Redraw();
    return;
  }
  // Reached only by keys the layer did not take; the modifiers are not passed on.
  if (OnKey) OnKey(virtualKey);
}

void Scene::MouseDown(gfx::Point p) {
  // The temporary reference lives until the end of this statement, which keeps a panel alive when
  // its own handler removes it.
  bool changed = targetRef()->MouseDown(p);
  if (tip_.Hide()) changed = true;
  if (changed) Redraw();
}

void Scene::MouseMove(gfx::Point p, bool inside) {
  Layer& t = target();
  bool changed = t.MouseMove(p, inside);
  std::shared_ptr<widgets::Interactive> under;
  if (inside)
    if (auto* h = dynamic_cast<HitTester*>(&t)) under = h->WidgetAt(p);
  // Also called with a null control, when the pointer is outside or over nothing, so that the
  // tooltip can react to leaving.
  if (tip_.Update(std::move(under), p, Now())) changed = true;
  if (changed) Redraw();
}

void Scene::MouseUp(gfx::Point p) {
  if (targetRef()->MouseUp(p)) Redraw();
}

void Scene::Paste(const std::string& text) {
  const auto keep = targetRef();
  auto* pa = dynamic_cast<Paster*>(keep.get());
  if (pa && pa->Paste(text)) Redraw();
}

void Scene::drawPanelsAndTip(gfx::Canvas& canvas) {
  // The main view waits behind the panels, dimmed (its effects too: this is drawn over them).
  if (!overlays_.empty()) canvas.FillRect(canvas.Bounds(), kDim);
  // Oldest first, so the newest panel lies on top, and the tooltip over them all. The dimming is
  // applied once, however many panels there are.
  for (const auto& o : overlays_) o->Draw(canvas);
  tip_.Draw(canvas);
}

void Scene::Render(gfx::Canvas& canvas) {
  main_->Draw(canvas);
  drawPanelsAndTip(canvas);
}

bool Scene::HasEffects() {
  auto* parts = dynamic_cast<MainParts*>(main_.get());
  return parts && parts->HasEffects();
}

void Scene::RenderEffects(gfx::Canvas& device, double scale) {
  if (auto* parts = dynamic_cast<MainParts*>(main_.get())) parts->DrawEffects(device, scale);
}

// A main layer without parts is drawn whole here and adds nothing in RenderUpper, so it is not
// drawn twice.
void Scene::RenderLower(gfx::Canvas& logical) {
  if (auto* parts = dynamic_cast<MainParts*>(main_.get()))
    parts->DrawLower(logical);
  else
    main_->Draw(logical);
}

void Scene::RenderUpper(gfx::Canvas& logical) {
  if (auto* parts = dynamic_cast<MainParts*>(main_.get())) parts->DrawUpper(logical);
  drawPanelsAndTip(logical);
}

// Keeps changes in the main layer's effects apart from all others; only MainParts can report
// effects, and the tooltip and panels count as rest.
window::TickResult Scene::TickParts() {
  widgets::TimePoint now = Now();
  window::TickResult r;
  if (tip_.Tick(now)) r.rest = true;
  if (auto* parts = dynamic_cast<MainParts*>(main_.get())) {
    window::TickResult m = parts->TickParts(now);
    r.effects = r.effects || m.effects;
    r.rest = r.rest || m.rest;
  } else if (auto* t = dynamic_cast<views::Ticker*>(main_.get())) {
    if (t->Tick(now)) r.rest = true;
  }
  // Covered panels are ticked too, as they are still drawn.
  for (const auto& o : overlays_)
    if (auto* t = dynamic_cast<views::Ticker*>(o.get()); t && t->Tick(now)) r.rest = true;
  return r;
}

bool Scene::Tick() {
  window::TickResult r = TickParts();
  return r.effects || r.rest;
}

// The shortest pace wins: a pending tooltip (100 ms) and a panel asking for 40 ms give 40 ms. Zero
// means that nothing asks for a pace.
std::chrono::nanoseconds Scene::TickInterval() {
  std::chrono::nanoseconds d = tip_.Pending() ? std::chrono::milliseconds(100) : std::chrono::nanoseconds::zero();
  if (auto* p = dynamic_cast<views::Paced*>(main_.get())) d = SmallerPositive(d, p->TickInterval());
  for (const auto& o : overlays_)
    if (auto* p = dynamic_cast<views::Paced*>(o.get())) d = SmallerPositive(d, p->TickInterval());
  return d;
}

}  // namespace vxo::ui::views
