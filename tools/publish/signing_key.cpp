/*
 * Turns the key file's text into a checked seed and public key, and documents into signature text.
 * Loading trims and decodes the file, derives the public half from the seed and compares it with
 * the expected one, so a wrong key stops before anything is signed with it.
 */
#include "platform/files.h"
#include "signing_key.h"

#include "atomic_file.h"
#include "base/fmt.h"
#include "manifest/sign.h"
#include "signer.h"

namespace vxo::publish {
namespace {

std::string_view trimSpace(std::string_view s) {
  constexpr std::string_view kSpace = " \t\r\n";
  size_t begin = s.find_first_not_of(kSpace);
  if (begin == std::string_view::npos) return {};
  // For " ab\n" begin is 1 and the last kept index 2, giving length 2.
  return s.substr(begin, s.find_last_not_of(kSpace) - begin + 1);
}

}  // namespace

std::string PrivateKeyText(std::string_view seed) { return Hex(seed) + "\n"; }

Result<SigningKey> LoadSigningKey(const KeyOptions& options) {
  auto text = platform::ReadFile(options.keyFile);
  if (!text) return Fail(Errorf("signing key: %w", text.error()));
  auto seed = manifest::DecodeHex(trimSpace(*text));
  // The size test also rejects valid hex of another length.
  if (!seed || seed->size() != 32) {
    return Fail(Errorf("signing key: %s does not hold a private key (64 hexadecimal digits)", options.keyFile));
  }
  auto pub = PublicKeyOf(*seed);
  if (!pub) return Fail(Errorf("signing key: %s: %w", options.keyFile, pub.error()));
  // Without an expected key the comparison is skipped.
  if (options.expectedPublic && *options.expectedPublic != *pub) {
    return Fail(Errorf("signing key: %s has the public key %s, not the expected %s; nothing was written",
                       options.keyFile, Hex(*pub), Hex(*options.expectedPublic)));
  }
  return SigningKey{.seed = std::move(*seed), .publicKey = std::move(*pub)};
}

Result<std::string> SignatureText(const SigningKey& key, std::string_view document) {
  auto sig = Sign(key.seed, document);
  if (!sig) return Fail(Errorf("sign: %w", sig.error()));
  return Hex(*sig) + "\n";
}

}  // namespace vxo::publish
