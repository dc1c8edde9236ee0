// Internal to the window: what the message box shows, as a scene of its own size.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/gfx/fonts.h"
#include "ui/window/window.h"

namespace vxo::ui::window {

class MessageScene final : public Scene {
 public:
  MessageScene(std::string title, std::string text, std::shared_ptr<const gfx::FontSet> fonts);

  int Width() const { return width_; }
  int Height() const { return height_; }
  gfx::Rect Button() const { return button_; }

  std::function<void()> onDismiss;  // Enter, Escape or the OK button
  std::function<void()> onChange;   // the look changed (hover, press)

  void Char(uint32_t) override {}
  gfx::Cursor CursorAt(gfx::Point p) override { return button_.Contains(p) ? gfx::CursorHand : gfx::CursorArrow; }
  bool Interactive(gfx::Point p) override { return button_.Contains(p); }
  void Key(int virtualKey, gfx::KeyModifiers mods) override;
  void MouseDown(gfx::Point p) override;
  void MouseMove(gfx::Point p, bool inside) override;
  void MouseUp(gfx::Point p) override;
  void Paste(const std::string&) override {}
  void Render(gfx::Canvas& canvas) override;

 private:
  void changed() {
    if (onChange) onChange();
  }
  std::string title_;
  std::vector<std::string> lines_;
  std::shared_ptr<const gfx::FontSet> fonts_;
  int width_ = 0, height_ = 0, lineHeight_ = 0;
  gfx::Rect button_;
  bool hover_ = false, pressed_ = false;
};

}  // namespace vxo::ui::window
