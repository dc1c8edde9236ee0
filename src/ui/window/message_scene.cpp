#include "ui/window/message_scene.h"

#include <algorithm>

#include "ui/gfx/text.h"

namespace vxo::ui::window {
namespace {

constexpr int kWidth = 440, kPadding = 18, kTitleHeight = 30, kButtonWidth = 88, kButtonHeight = 28;
constexpr double kTitlePoints = 10, kTextPoints = 9.5;
constexpr gfx::Color kBackground{36, 38, 44, 255}, kTitleBar{24, 25, 30, 255}, kBorder{78, 82, 94, 255},
    kText{235, 236, 240, 255}, kButton{62, 98, 170, 255}, kButtonHover{82, 122, 200, 255},
    kButtonPressed{48, 78, 140, 255};

}  // namespace

MessageScene::MessageScene(std::string title, std::string text, std::shared_ptr<const gfx::FontSet> fonts)
    : title_(std::move(title)), fonts_(std::move(fonts)) {
  lines_ = gfx::WrapLines(*fonts_, text, kWidth - 2 * kPadding, kTextPoints);
  lineHeight_ = gfx::LineHeight(*fonts_, kTextPoints) + 2;
  const int textHeight = static_cast<int>(lines_.size()) * lineHeight_;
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
  if (hover == hover_) return;
  hover_ = hover;
  changed();
}

void MessageScene::MouseUp(gfx::Point p) {
  bool click = pressed_ && button_.Contains(p);  // a release inside the button it was pressed on
  pressed_ = false;
  changed();
  if (click && onDismiss) onDismiss();
}

void MessageScene::Render(gfx::Canvas& canvas) {
  const gfx::Rect all = gfx::Rect::XYWH(0, 0, width_, height_);
  canvas.FillRect(all, kBackground);
  canvas.FillRect(gfx::Rect::XYWH(0, 0, width_, kTitleHeight), kTitleBar);
  canvas.StrokeRect(all, kBorder);

  gfx::TextStyle title = gfx::PlainStyle(kTitlePoints, kText, gfx::AlignLeft);
  gfx::DrawTextWithFonts(canvas, *fonts_, title_, gfx::Rect::XYWH(kPadding, 0, width_ - 2 * kPadding, kTitleHeight),
                         title);
  gfx::TextStyle body = gfx::PlainStyle(kTextPoints, kText, gfx::AlignLeft);
  int y = kTitleHeight + kPadding;
  for (const std::string& line : lines_) {
    gfx::DrawTextWithFonts(canvas, *fonts_, line, gfx::Rect::XYWH(kPadding, y, width_ - 2 * kPadding, lineHeight_),
                           body);
    y += lineHeight_;
  }
  canvas.FillRect(button_, pressed_ && hover_ ? kButtonPressed : hover_ ? kButtonHover : kButton);
  gfx::TextStyle ok = gfx::PlainStyle(kTextPoints, kText, gfx::AlignCenter);
  gfx::DrawTextWithFonts(canvas, *fonts_, "OK", button_, ok);
}

}  // namespace vxo::ui::window
