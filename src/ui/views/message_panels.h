// The message panel (one text and an OK button), its variant for good news that carries
// a reference the player can copy, and the yes/no question panel.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ui/views/panel.h"
#include "ui/widgets/label.h"

namespace vxo::ui::views {

// "ok", Enter and Escape call OnConfirm (Enter presses instead the button the keyboard
// is on). With a reference, "copy" and Ctrl+C hand it to OnCopy, and the copy button's
// caption then says it was copied.
class ErrorOverlay final : public Panel {
 public:
  std::function<void()> OnConfirm;
  // Puts the text on the clipboard.
  std::function<void(const std::string& text)> OnCopy;

  bool Key(int key, gfx::KeyModifiers mods) override;
  const std::shared_ptr<widgets::Label>& Message() const { return message_; }
  // Empty for a plain message.
  const std::string& Reference() const { return reference_; }
  // The button with the action "copy"; null when the view has none.
  const std::shared_ptr<widgets::ImageButton>& CopyButton() const { return copyButton_; }

 private:
  friend Result<std::shared_ptr<ErrorOverlay>> newMessage(const PanelOptions&, std::string_view, std::string,
                                                          std::string, gfx::Point);
  // Hands the reference to OnCopy; false when there is none to copy.
  bool copy();

  std::shared_ptr<widgets::Label> message_;
  std::shared_ptr<widgets::ImageButton> copyButton_;
  std::string reference_;
  std::string copied_;  // the copy button's caption once it has copied
  std::function<void()> copyFn_;
};

// "yes" calls OnYes; "no" and Escape call OnNo; Enter does nothing (unless the keyboard
// is on a button, which it presses).
class ConfirmOverlay final : public Panel {
 public:
  std::function<void()> OnYes, OnNo;

  bool Key(int key, gfx::KeyModifiers mods) override;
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

// Good news: the "info" view (the "error" view when the layout has none) at `origin`,
// showing `message`; `reference` (may be empty) is what its copy button and Ctrl+C copy.
// The copy button's caption becomes the text of "button.copied" once it has copied.
[[nodiscard]] Result<std::shared_ptr<ErrorOverlay>> NewInfoOverlay(const PanelOptions& opts, std::string message,
                                                                   std::string reference, gfx::Point origin);

// The view the information panel is built from in `doc`: "info", else "error".
std::string_view InfoView(const layout::Layout& doc);
// Where the information panel goes over the main view, and over the panel on top (as
// ErrorOriginOver does for the message panel).
inline gfx::Point InfoOriginOverMain(const layout::Layout& doc) { return OverlayOffset(doc, InfoView(doc)); }
inline gfx::Point InfoOriginOver(const layout::Layout& doc, gfx::Point topLeft, gfx::Point bottomRight) {
  return MessageOriginOver(doc, InfoView(doc), topLeft, bottomRight);
}

}  // namespace vxo::ui::views
