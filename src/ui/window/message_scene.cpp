/*
 * Lays out a fixed-width message once in the constructor, then paints it and handles its input.
 * Mouse handlers only update pressed_ and hover_ and call changed(); Render() picks the button
 * colour from those two flags. Dismissal goes out through onDismiss, from a key or from a
 * completed click.
 */
#include "ui/window/message_scene.h"

#include <algorithm>
#include <cmath>

#include "ui/gfx/text.h"

namespace vxo::ui::window {
namespace {

// The text column starts at 18 + 32 + 14 = 64, which leaves 440 - 64 - 18 = 358 pixels for
// wrapping.
constexpr int kWidth = 440, kPadding = 18, kTitleHeight = 30, kButtonWidth = 88, kButtonHeight = 28, kIcon = 32,
              kTextLeft = kPadding + kIcon + 14;
constexpr double kTitlePoints = 10, kTextPoints = 9.5;
constexpr gfx::Color kBackground{36, 38, 44, 255}, kTitleBar{24, 25, 30, 255}, kBorder{78, 82, 94, 255},
    kText{235, 236, 240, 255}, kButton{62, 98, 170, 255}, kButtonHover{82, 122, 200, 255},
    kButtonPressed{48, 78, 140, 255}, kErrorRed{200, 52, 52, 255};

// The error sign: a red disc with an exclamation mark, its edge smoothed by coverage.
void drawErrorIcon(gfx::Canvas& c, int x0, int y0, const std::shared_ptr<const gfx::FontSet>& fonts) {
  const double r = kIcon / 2.0;
  for (int y = 0; y < kIcon; ++y) {
    for (int x = 0; x < kIcon; ++x) {
      // Distance is taken from the pixel's centre. With r = 16, a pixel at 15.5 or nearer is
      // solid, one at 16.5 or farther is skipped, and one at exactly 16 gets cover 0.5.
      double d = std::hypot(x + 0.5 - r, y + 0.5 - r);
      double cover = std::clamp(r - d + 0.5, 0.0, 1.0);
      if (cover <= 0) continue;
      auto a = static_cast<uint8_t>(cover * 255 + 0.5);
      // Colour channels are scaled by alpha: at cover 0.5, a is 128 and the red 200 becomes 100.
      auto ch = [&](uint8_t v) { return static_cast<uint8_t>(v * a / 255); };
      c.FillRect(gfx::Rect::XYWH(x0 + x, y0 + y, 1, 1), {ch(kErrorRed.R), ch(kErrorRed.G), ch(kErrorRed.B), a});
    }
  }
  gfx::DrawTextWithFonts(c, *fonts, "!", gfx::Rect::XYWH(x0, y0, kIcon, kIcon),
                         gfx::PlainStyle(15, {255, 255, 255, 255}, gfx::AlignCenter));
}

}  // namespace

MessageScene::MessageScene(std::string title, std::string text, std::shared_ptr<const gfx::FontSet> fonts)
    : title_(std::move(title)), fonts_(std::move(fonts)) {
  // Uses fonts_, since the fonts parameter has already been moved from.
  lines_ = gfx::WrapLines(*fonts_, text, kWidth - kTextLeft - kPadding, kTextPoints);
  lineHeight_ = gfx::LineHeight(*fonts_, kTextPoints) + 2;
  // Never shorter than the icon, so a one-line message still keeps the button below it. At that
  // minimum the height is 30 + 18 + 32 + 18 + 28 + 18 = 144 and the button's corner is at (334,
  // 98).
  const int textHeight = std::max(static_cast<int>(lines_.size()) * lineHeight_, kIcon);
  width_ = kWidth;
  height_ = kTitleHeight + kPadding + textHeight + kPadding + kButtonHeight + kPadding;
  button_ = gfx::Rect::XYWH(width_ - kPadding - kButtonWidth, height_ - kPadding - kButtonHeight, kButtonWidth,
                            kButtonHeight);
}

void MessageScene::Key(int virtualKey, gfx::KeyModifiers) {
  if ((virtualKey == gfx::vk::Return || virtualKey == gfx::vk::Escape) && onDismiss) onDismiss();
}

void MessageScene::MouseDown(gfx::Point p) {
  pressed_ = button_.Contains(p);
  changed();
}

void MessageScene::MouseMove(gfx::Point p, bool inside) {
  bool hover = inside && button_.Contains(p);
  // Moves that do not cross the button's edge stop here and cause no repaint.
  if (hover == hover_) return;
  hover_ = hover;
  changed();
}

void MessageScene::MouseUp(gfx::Point p) {
  bool click = pressed_ && button_.Contains(p);  // a release inside the button it was pressed on
  pressed_ = false;
  // State is settled before onDismiss runs, which stays last because the handler may close the
  // window.
  changed();
  if (click && onDismiss) onDismiss();
}

void MessageScene::Render(gfx::Canvas& canvas) {
  const gfx::Rect all = gfx::Rect::XYWH(0, 0, width_, height_);
  canvas.FillRect(all, kBackground);
  canvas.FillRect(gfx::Rect::XYWH(0, 0, width_, kTitleHeight), kTitleBar);
  // Drawn after both fills, which would otherwise cover the border.
  canvas.StrokeRect(all, kBorder);

  gfx::TextStyle title = gfx::PlainStyle(kTitlePoints, kText, gfx::AlignLeft);
  gfx::DrawTextWithFonts(canvas, *fonts_, title_, gfx::Rect::XYWH(kPadding, 0, width_ - 2 * kPadding, kTitleHeight),
                         title);
  gfx::TextStyle body = gfx::PlainStyle(kTextPoints, kText, gfx::AlignLeft);
  int y = kTitleHeight + kPadding;
  drawErrorIcon(canvas, kPadding, y, fonts_);
  for (const std::string& line : lines_) {
    gfx::DrawTextWithFonts(canvas, *fonts_, line, gfx::Rect::XYWH(kTextLeft, y, width_ - kTextLeft - kPadding, lineHeight_),
                           body);
    y += lineHeight_;
  }
  // Dragging off a held button shows the normal colour, and coming back shows the pressed one,
  // because pressed_ lasts until release.
  canvas.FillRect(button_, pressed_ && hover_ ? kButtonPressed : hover_ ? kButtonHover : kButton);
  gfx::TextStyle ok = gfx::PlainStyle(kTextPoints, kText, gfx::AlignCenter);
  gfx::DrawTextWithFonts(canvas, *fonts_, "OK", button_, ok);
}

}  // namespace vxo::ui::window
