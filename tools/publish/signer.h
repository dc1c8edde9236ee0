// Ed25519 signing for the operators' side: key pairs and detached signatures of the
// published documents. The launcher itself only verifies.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace vxo::publish {

// A fresh 32-byte private key (the RFC 8032 seed).
[[nodiscard]] Result<std::string> GenerateSeed();

// The 32-byte public key of a seed.
[[nodiscard]] Result<std::string> PublicKeyOf(std::string_view seed);

// The 64-byte signature of `document`.
[[nodiscard]] Result<std::string> Sign(std::string_view seed, std::string_view document);

// Lower-case hexadecimal text of bytes.
std::string Hex(std::string_view bytes);

}  // namespace vxo::publish
