// The closed vocabularies of the layout document: element types, actions, binds,
// phases, alignments and class icons. A layout can only choose among these; the
// validator rejects anything else with a message naming the offending word.
#pragma once

#include <array>
#include <string_view>

namespace vxo::ui::layout {

// Element types.
inline constexpr std::string_view TypeImage = "image";
inline constexpr std::string_view TypeButton = "button";
inline constexpr std::string_view TypeLabel = "label";
inline constexpr std::string_view TypeProgress = "progress";
inline constexpr std::string_view TypeTextField = "textField";
inline constexpr std::string_view TypeQuickLoginSlot = "quickLoginSlot";
inline constexpr std::string_view TypeAnimation = "animation";
inline constexpr std::array<std::string_view, 7> kTypes = {
    TypeImage, TypeButton, TypeLabel, TypeProgress, TypeTextField, TypeQuickLoginSlot, TypeAnimation};

// Actions, by the view whose code performs them.
inline constexpr std::string_view ActionExit = "exit";
inline constexpr std::string_view ActionMinimize = "minimize";
inline constexpr std::string_view ActionFullCheck = "fullCheck";
inline constexpr std::string_view ActionRepairClient = "repairClient";
inline constexpr std::string_view ActionStart = "start";
inline constexpr std::string_view ActionCancel = "cancel";
inline constexpr std::string_view ActionChangeLanguage = "changeLanguage";
inline constexpr std::string_view ActionOpenLink = "openLink";
inline constexpr std::string_view ActionLogin = "login";
inline constexpr std::string_view ActionLoginCancel = "loginCancel";
inline constexpr std::string_view ActionOK = "ok";
inline constexpr std::string_view ActionYes = "yes";
inline constexpr std::string_view ActionNo = "no";
inline constexpr std::string_view ActionSelectIcon = "selectIcon";
inline constexpr std::string_view ActionQuickLoginSave = "quickLoginSave";
inline constexpr std::string_view ActionQuickLoginCancel = "quickLoginCancel";
inline constexpr std::string_view ActionProfileConfirm = "profileConfirm";
inline constexpr std::string_view ActionProfileCancel = "profileCancel";
// The information panel: copies the message's reference to the clipboard.
inline constexpr std::string_view ActionCopy = "copy";
inline constexpr std::array<std::string_view, 19> kActions = {ActionExit,
                                                              ActionMinimize,
                                                              ActionFullCheck,
                                                              ActionRepairClient,
                                                              ActionStart,
                                                              ActionCancel,
                                                              ActionChangeLanguage,
                                                              ActionOpenLink,
                                                              ActionLogin,
                                                              ActionLoginCancel,
                                                              ActionOK,
                                                              ActionYes,
                                                              ActionNo,
                                                              ActionSelectIcon,
                                                              ActionQuickLoginSave,
                                                              ActionQuickLoginCancel,
                                                              ActionProfileConfirm,
                                                              ActionProfileCancel,
                                                              ActionCopy};

// Binds: where the views put a value the launcher supplies.
inline constexpr std::string_view BindStatus = "status";
inline constexpr std::string_view BindProgress = "progress";
inline constexpr std::string_view BindMessage = "message";
inline constexpr std::string_view BindUsername = "username";
inline constexpr std::string_view BindPassword = "password";
inline constexpr std::string_view BindProfileName = "profileName";
// A label where a panel says why its main button is off.
inline constexpr std::string_view BindHint = "hint";
inline constexpr std::array<std::string_view, 7> kBinds = {BindStatus,   BindProgress, BindMessage,    BindUsername,
                                                           BindPassword, BindProfileName, BindHint};

// Phases of the main view.
inline constexpr std::string_view PhaseLoading = "loading";
inline constexpr std::string_view PhaseUpdating = "updating";
inline constexpr std::string_view PhaseReady = "ready";
inline constexpr std::string_view PhaseLaunching = "launching";
inline constexpr std::array<std::string_view, 4> kPhases = {PhaseLoading, PhaseUpdating, PhaseReady, PhaseLaunching};

// Horizontal alignments of a style; the empty text is the element's own default.
inline constexpr std::string_view AlignLeft = "left";
inline constexpr std::string_view AlignCenter = "center";
inline constexpr std::string_view AlignRight = "right";

// The class icons a Quick Login profile can carry, in their fixed order.
inline constexpr std::array<std::string_view, 5> kClassIcons = {"dmg", "heal", "tank", "trader", "buff"};

// The only accepted font fallback: the bold face built into the program.
inline constexpr std::string_view EmbeddedFallback = "embedded:gobold";

// The views the launcher shows.
inline constexpr std::string_view ViewMain = "main";
inline constexpr std::string_view ViewLogin = "login";
inline constexpr std::string_view ViewError = "error";
inline constexpr std::string_view ViewConfirm = "confirm";
inline constexpr std::string_view ViewQuickLogin = "quickLogin";
inline constexpr std::string_view ViewProfile = "profile";
// Optional: the message panel for good news (the log's reference number); without it the
// "error" view shows such messages too.
inline constexpr std::string_view ViewInfo = "info";

// The number of Quick Login rows of the sign-in panel.
inline constexpr int kQuickLoginSlots = 5;

}  // namespace vxo::ui::layout
