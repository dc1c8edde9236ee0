// The sign-in panel's five saved profiles: reading them when the panel opens, signing in
// with one, recording a new one through the editor and the name panel, and deleting one.
#include "app/controller.h"
#include "ui/views/login_overlay.h"
#include "ui/views/quicklogin_overlay.h"

namespace vxo::app {

namespace views = ui::views;

// Opens the profile store and fills quickProfiles_, the copy in memory that every callback here
// reads and changes. The callbacks look a slot up when clicked, so they see later edits. They hold
// the dialog weakly because the dialog owns them, and a shared pointer would keep it alive for
// good.
void App::attachQuickLogin(const std::shared_ptr<views::LoginOverlay>& dialog) {
  quicklogin::RegistryKeys keys(store_);
  auto [store, profiles] = quicklogin::Store::Open(quickLoginFile(), keys, log);
  quickLogin_.emplace(std::move(store));
  quickProfiles_ = profiles;
  dialog->SetSlots(quickProfiles_);
  std::weak_ptr<views::LoginOverlay> weak = dialog;
  dialog->OnQuickLogin = [this, weak](int slot) {
    // Slots count from 0 here and from 1 in the log; at() throws on an index outside the array.
    const auto& profile = quickProfiles_.at(static_cast<size_t>(slot));
    if (!profile) return;
    log.Info("signing in with a Quick Login profile", "slot", slot + 1);
    submitLogin(weak, profile->Account, profile->Password);
  };
  dialog->OnSlotEdit = [this, weak](int slot) { showQuickLoginEditor(weak, slot); };
  dialog->OnSlotDelete = [this, weak](int slot) { confirmQuickLoginDelete(weak, slot); };
}

// Saving does not close the editor: the name panel opens on top of it, so cancelling there returns
// to the editor.
void App::showQuickLoginEditor(const std::weak_ptr<views::LoginOverlay>& dialog, int slot) {
  auto editor = views::NewQuickLoginOverlay(panelOptions());
  if (!editor) {
    log.Error("could not build the Quick Login dialog", "error", editor.error().Message());
    return;
  }
  views::QuickLoginOverlay* raw = editor->get();
  (*editor)->OnCancel = [this, raw] { scene_->Remove(raw); };
  (*editor)->OnSave = [this, dialog, raw, slot](const std::string& account, const std::string& password,
                                                const std::string& icon) {
    // The name stays blank until the next panel supplies it.
    showProfileName(dialog, raw, slot, {.Name = "", .Account = account, .Password = password, .Icon = icon});
  };
  scene_->PushOverlay(*editor);
}

// The profile is written only on confirmation, which replaces whatever the slot held and closes
// both panels. The editor pointer serves only to remove that panel from the scene.
void App::showProfileName(const std::weak_ptr<views::LoginOverlay>& dialog, const views::QuickLoginOverlay* editor,
                          int slot, quicklogin::Profile profile) {
  auto named = views::NewProfileOverlay(panelOptions());
  if (!named) {
    log.Error("could not build the profile name dialog", "error", named.error().Message());
    return;
  }
  views::ProfileOverlay* raw = named->get();
  (*named)->OnCancel = [this, raw] { scene_->Remove(raw); };
  (*named)->OnConfirm = [this, dialog, editor, raw, slot, profile](const std::string& name) mutable {
    profile.Name = name;
    quickProfiles_.at(static_cast<size_t>(slot)) = profile;
    saveQuickLogin();
    log.Info("saved a Quick Login profile", "slot", slot + 1);
    // This panel owns the callback running now: what it needs is copied out first.
    const std::shared_ptr<views::LoginOverlay> login = dialog.lock();
    const views::QuickLoginOverlay* below = editor;
    scene_->Remove(raw);
    scene_->Remove(below);
    // The sign-in panel may be gone by now; the profile is stored either way.
    if (login) login->SetSlots(quickProfiles_);
    window_->Redraw();
  };
  scene_->PushOverlay(*named);
}

// An empty slot asks nothing. The action captures the slot number rather than the profile
// reference, since it runs later, when the user agrees.
void App::confirmQuickLoginDelete(const std::weak_ptr<views::LoginOverlay>& dialog, int slot) {
  const auto& profile = quickProfiles_.at(static_cast<size_t>(slot));
  if (!profile) return;
  showConfirm(t("quickLogin.deleteConfirm", profile->Name), [this, dialog, slot] {
    // Empties this slot in place, so the other profiles keep their positions.
    quickProfiles_.at(static_cast<size_t>(slot)).reset();
    saveQuickLogin();
    log.Info("deleted a Quick Login profile", "slot", slot + 1);
    if (auto d = dialog.lock()) d->SetSlots(quickProfiles_);
    window_->Redraw();
  });
}

// Does nothing until attachQuickLogin has opened the store. A failed write is only logged: callers
// are not told, and the change stays in memory.
void App::saveQuickLogin() {
  if (!quickLogin_) return;
  if (auto r = quickLogin_->Save(quickProfiles_); !r) {
    log.Warn("could not save the Quick Login profiles", "error", r.error().Message());
  }
}

}  // namespace vxo::app
