// Data protection for the current user: sealed data opens only for the same user on
// the same machine with the same entropy, so a copied blob is useless elsewhere.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace vxo::platform {

// Seals `data` for the current user on this machine. `entropy` is the caller's fixed
// extra input (32 bytes), needed again to open the blob.
[[nodiscard]] Result<std::string> ProtectForUser(std::string_view data, std::string_view entropy);

// Opens what ProtectForUser sealed; fails for another user's or machine's blob,
// another entropy, or a damaged blob.
[[nodiscard]] Result<std::string> UnprotectForUser(std::string_view blob, std::string_view entropy);

}  // namespace vxo::platform
