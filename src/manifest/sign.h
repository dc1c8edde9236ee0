// Detached Ed25519 signatures of the published documents: where a document's
// signature is published, the compiled-in signing key, and the check itself.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace vxo::manifest {

// The address of a document's signature: ".sig" appended to the URL's path, with
// scheme, host, query and fragment kept ("/7/files.json?rev=2" → "/7/files.json.sig?rev=2").
[[nodiscard]] Result<std::string> SignatureURL(std::string_view documentURL);

// The 64 hex digits of the signing key this launcher was built with.
std::string_view EmbeddedPublicKeyText();

// The 32 bytes of the compiled-in signing key.
[[nodiscard]] Result<std::string> DefaultPublicKey();

// Checks a plain Ed25519 signature (RFC 8032, no pre-hashing, no context) over the
// exact document bytes.
[[nodiscard]] Result<void> VerifySignature(std::string_view publicKey, std::string_view document,
                                           std::string_view signature);

// Hexadecimal text (either case) to bytes; nullopt when it is not hex of even length.
std::optional<std::string> DecodeHex(std::string_view hex);

}  // namespace vxo::manifest
