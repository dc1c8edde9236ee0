/*
 * Routes pointer, keyboard, paste and tick input to a view's children, finding what each can do by
 * dynamic casts. MouseDown keeps its hit in pressed_, so MouseUp releases that same child wherever
 * the pointer is by then. Focus is not stored here: it lives in the children's own flags, and
 * Focused scans for it whenever Key, Char or Paste needs a target.
 */
#include "ui/widgets/container.h"

namespace vxo::ui::widgets {

void Container::Draw(gfx::Canvas& canvas) const {
  if (background_) canvas.DrawImageCentered(*background_, bounds_);
  for (const auto& c : children_)
    if (c->Visible()) c->Draw(canvas);
}

std::shared_ptr<widgets::Interactive> Container::WidgetAt(gfx::Point p) const {
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
    auto i = std::dynamic_pointer_cast<widgets::Interactive>(*it);
    if (i && Contains(*i, p)) return i;
  }
  return nullptr;
}

gfx::Cursor Container::CursorAt(gfx::Point p) const {
  auto w = WidgetAt(p);
  return w ? w->Cursor() : gfx::CursorArrow;
}

bool Container::MouseMove(gfx::Point p, bool inside) {
  auto candidate = inside ? WidgetAt(p) : nullptr;
  if (candidate == hovered_) return false;
  if (hovered_) hovered_->SetHovered(false);
  if (candidate) candidate->SetHovered(true);
  hovered_ = std::move(candidate);
  return true;
}

bool Container::MouseDown(gfx::Point p) {
  pressed_ = WidgetAt(p);
  // Null when nothing focusable was hit; no child then equals the target, so the loop takes the
  // focus from all of them.
  auto target = std::dynamic_pointer_cast<Focusable>(pressed_);
  bool changed = false;
  for (const auto& c : children_) {
    auto f = std::dynamic_pointer_cast<Focusable>(c);
    if (!f) continue;
    bool want = f == target;
    if (f->Focused() != want) {
      f->SetFocused(want);
      changed = true;
    }
  }
  if (!pressed_) return changed;
  pressed_->Press();
  return true;
}

bool Container::MouseUp(gfx::Point p) {
  if (!pressed_) return false;
  // Emptied before Release, so a handler that calls back into MouseUp finds nothing pressed; the
  // local pointer keeps the child alive meanwhile.
  auto w = std::move(pressed_);
  pressed_ = nullptr;
  // A child hidden or disabled since the press counts as released outside.
  w->Release(Contains(*w, p));
  return true;
}

std::shared_ptr<Focusable> Container::Focused() const {
  for (const auto& c : children_)
    if (auto f = std::dynamic_pointer_cast<Focusable>(c); f && f->Focused()) return f;
  return nullptr;
}

bool Container::FocusNext() {
  std::vector<std::shared_ptr<Focusable>> all;
  for (const auto& c : children_)
    if (auto f = std::dynamic_pointer_cast<Focusable>(c)) all.push_back(std::move(f));
  if (all.empty()) return false;
  for (size_t i = 0; i < all.size(); ++i) {
    if (!all[i]->Focused()) continue;
    // Clearing comes first: with a single focusable child the next one is itself, and the opposite
    // order would leave it unfocused.
    all[i]->SetFocused(false);
    all[(i + 1) % all.size()]->SetFocused(true);
    return true;
  }
  all.front()->SetFocused(true);
  return true;
}

void Container::SetFocus(const Focusable* w) {
  for (const auto& c : children_)
    if (auto* f = dynamic_cast<Focusable*>(c.get())) f->SetFocused(f == w);
}

bool Container::Key(int key, gfx::KeyModifiers mods) {
  auto f = Focused();
  return f && f->Key(key, mods);
}

bool Container::Char(char32_t c) {
  auto f = Focused();
  return f && f->Char(c);
}

bool Container::Paste(std::string_view text) {
  auto p = std::dynamic_pointer_cast<PasteTarget>(Focused());
  return p && p->Paste(text);
}

bool Container::Tick(TimePoint now) {
  bool changed = false;
  // Tick stands left of the || so that an earlier change never skips a later child.
  for (const auto& c : children_)
    if (auto* t = dynamic_cast<Ticker*>(c.get())) changed = t->Tick(now) || changed;
  return changed;
}

std::chrono::nanoseconds Container::TickInterval() const {
  std::chrono::nanoseconds best{0};
  for (const auto& c : children_) {
    auto* t = dynamic_cast<const TickPacer*>(c.get());
    if (!t) continue;
    auto d = t->TickInterval();
    // Zero means no ticks wanted, so it must not win as the minimum: 0, 100 and 40 ms give 40.
    if (d > std::chrono::nanoseconds::zero() && (best == std::chrono::nanoseconds::zero() || d < best)) best = d;
  }
  return best;
}

std::shared_ptr<Container> NewContainer(gfx::Rect bounds, Image background) {
  return std::make_shared<Container>(bounds, std::move(background));
}

}  // namespace vxo::ui::widgets
