// Quick Login profiles: what a slot holds and the rules of its texts, apart from the
// store that keeps them (quicklogin.h), so that the interface can show and edit them.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace vxo::quicklogin {

// A slot's picture: one of "dmg", "heal", "tank", "trader", "buff".
using Icon = std::string;
bool Valid(std::string_view icon);

struct Profile {
  std::string Name;  // the label shown on the slot
  std::string Account;
  std::string Password;
  quicklogin::Icon Icon;
  bool operator==(const Profile&) const = default;
};

// Account names and passwords: 6 to 15 characters (code points, not bytes).
bool ValidCredential(std::string_view text);
// Display names: 1 to 16 characters.
bool ValidName(std::string_view text);

// Slots 1 to 5 in the user's terms, 0 to 4 here; an empty optional is an empty slot.
inline constexpr size_t kSlots = 5;
using List = std::array<std::optional<Profile>, kSlots>;

}  // namespace vxo::quicklogin
