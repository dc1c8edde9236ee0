// A container of widgets offered to the scene as a layer: pointer, keys, paste, hit
// testing and pacing all go to the container. The main view and the panels are this.
#pragma once

#include <memory>

#include "ui/views/layer.h"
#include "ui/widgets/container.h"

namespace vxo::ui::views {

class ContainerLayer : public Layer, public KeyHandler, public Paster, public HitTester, public Paced {
 public:
  explicit ContainerLayer(std::shared_ptr<widgets::Container> c = nullptr) : c_(std::move(c)) {}

  widgets::Container& Controls() { return *c_; }

  gfx::Cursor CursorAt(gfx::Point p) override { return c_->CursorAt(p); }
  void Draw(gfx::Canvas& canvas) override { c_->Draw(canvas); }
  bool Interactive(gfx::Point p) override { return c_->Interactive(p); }
  bool MouseDown(gfx::Point p) override { return c_->MouseDown(p); }
  bool MouseMove(gfx::Point p, bool inside) override { return c_->MouseMove(p, inside); }
  bool MouseUp(gfx::Point p) override { return c_->MouseUp(p); }
  bool Char(char32_t ch) override { return c_->Char(ch); }
  bool Key(int key, gfx::KeyModifiers mods) override { return c_->Key(key, mods); }
  bool Paste(std::string_view text) override { return c_->Paste(text); }
  std::shared_ptr<widgets::Interactive> WidgetAt(gfx::Point p) override { return c_->WidgetAt(p); }
  std::chrono::nanoseconds TickInterval() override { return c_->TickInterval(); }

 protected:
  std::shared_ptr<widgets::Container> c_;
};

}  // namespace vxo::ui::views
