/*
 * Wraps OpenSSL's Ed25519 calls so that keys and signatures travel as raw byte strings. A key is
 * kept only as its 32-byte seed; deriving the public half and signing both rebuild the OpenSSL key
 * from it through one helper, which frees it when they return. The hex writer stands apart and
 * turns any of these byte strings into text.
 */
#include "signer.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace vxo::publish {
namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// Checks the length first, so a seed of any other size gets its own message.
Result<Key> privateKey(std::string_view seed) {
  if (seed.size() != 32) return Fail(Error("a private key is 32 bytes"));
  Key key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr,
                                       reinterpret_cast<const unsigned char*>(seed.data()), seed.size()),
          &EVP_PKEY_free);
  if (!key) return Fail(Error("the private key is not a valid Ed25519 key"));
  return key;
}

}  // namespace

Result<std::string> GenerateSeed() {
  std::string seed(32, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(seed.data()), 32) != 1) {
    return Fail(Error("the system has no random source"));
  }
  return seed;
}

Result<std::string> PublicKeyOf(std::string_view seed) {
  auto key = privateKey(seed);
  if (!key) return Fail(key);
  std::string pub(32, '\0');
  size_t len = pub.size();
  if (EVP_PKEY_get_raw_public_key(key->get(), reinterpret_cast<unsigned char*>(pub.data()), &len) != 1) {
    return Fail(Error("cannot derive the public key"));
  }
  return pub;
}

Result<std::string> Sign(std::string_view seed, std::string_view document) {
  auto key = privateKey(seed);
  if (!key) return Fail(key);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  std::string sig(64, '\0');
  size_t len = sig.size();
  // Ed25519 does its own hashing, so the digest argument must be null and the whole document goes
  // through one call.
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key->get()) != 1 ||
      EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(sig.data()), &len,
                     reinterpret_cast<const unsigned char*>(document.data()), document.size()) != 1) {
    return Fail(Error("signing failed"));
  }
  return sig;
}

std::string Hex(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  // Unsigned bytes keep the shift within 0 to 15: 0xAF gives 10 and 15, hence "af".
  for (unsigned char c : bytes) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

}  // namespace vxo::publish
