// The sealed file format: "VXQL", format version 1, a fresh 12-byte nonce, then the
// AES-256-GCM ciphertext of the JSON list and its 16-byte tag. The 5 header bytes are
// also the seal's additional data. Shared by the store, its tests and its fuzz target.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "quicklogin/profile_json.h"
#include "quicklogin/quicklogin.h"

namespace vxo::quicklogin {

inline constexpr size_t kKeySize = 32, kNonceSize = 12, kTagSize = 16;
inline constexpr std::string_view header() { return {"VXQL\x01", 5}; }

// 32 bytes from the system's cryptographic random source.
[[nodiscard]] Result<std::string> newKey();
[[nodiscard]] Result<std::string> seal(std::string_view key, std::string_view plain);
// kUnreadable (profile_json.h) for a short, foreign, damaged or wrongly keyed file.
[[nodiscard]] Result<std::string> unseal(std::string_view key, std::string_view file);

}  // namespace vxo::quicklogin
