// The message panel (one text and an OK button) and the yes/no question panel.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ui/views/panel.h"
#include "ui/widgets/label.h"

namespace vxo::ui::views {

// "ok", Enter and Escape call OnConfirm.
class ErrorOverlay final : public Panel {
 public:
  std::function<void()> OnConfirm;

  bool Key(int key, gfx::KeyModifiers mods) override;
  bool Char(char32_t) override { return false; }
  const std::shared_ptr<widgets::Label>& Message() const { return message_; }

 private:
  friend Result<std::shared_ptr<ErrorOverlay>> NewErrorOverlay(const PanelOptions&, std::string, gfx::Point);
  std::shared_ptr<widgets::Label> message_;
};

// "yes" calls OnYes; "no" and Escape call OnNo; Enter does nothing.
class ConfirmOverlay final : public Panel {
 public:
  std::function<void()> OnYes, OnNo;

  bool Key(int key, gfx::KeyModifiers mods) override;
  bool Char(char32_t) override { return false; }
  const std::shared_ptr<widgets::Label>& Message() const { return message_; }

 private:
  friend Result<std::shared_ptr<ConfirmOverlay>> NewConfirmOverlay(const PanelOptions&, std::string, gfx::Point);
  std::shared_ptr<widgets::Label> message_;
};

// The panels of the "error" and "confirm" views at `origin`, showing `message` as given
// (already in the interface language).
[[nodiscard]] Result<std::shared_ptr<ErrorOverlay>> NewErrorOverlay(const PanelOptions& opts, std::string message,
                                                                    gfx::Point origin);
[[nodiscard]] Result<std::shared_ptr<ConfirmOverlay>> NewConfirmOverlay(const PanelOptions& opts,
                                                                        std::string message, gfx::Point origin);

}  // namespace vxo::ui::views
