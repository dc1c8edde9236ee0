// The operator's signing key as the commands use it: read from the private key file,
// checked against the public key the operator expects, and turned into the text of a
// detached signature.
#pragma once

#include <string>
#include <string_view>

#include "args.h"
#include "base/error.h"

namespace vxo::publish {

struct SigningKey {
  std::string seed;       // 32 bytes
  std::string publicKey;  // 32 bytes
};

// The private key file's text: the seed as 64 hexadecimal digits and a line feed.
std::string PrivateKeyText(std::string_view seed);

// Reads options.keyFile; fails when it holds no key or, given --public, when its
// public half is not the expected one.
[[nodiscard]] Result<SigningKey> LoadSigningKey(const KeyOptions& options);

// The signature file's text for `document`: 128 lower-case hexadecimal digits and a
// line feed.
[[nodiscard]] Result<std::string> SignatureText(const SigningKey& key, std::string_view document);

}  // namespace vxo::publish
