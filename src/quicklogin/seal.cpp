// Sealing and opening the Quick Login file.
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

#include "base/fmt.h"
#include "quicklogin/sealed.h"

namespace vxo::quicklogin {

namespace {

using Cipher = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

const unsigned char* bytes(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }
unsigned char* bytes(std::string& s) { return reinterpret_cast<unsigned char*>(s.data()); }

Result<std::string> randomBytes(size_t n) {
  std::string out(n, '\0');
  if (RAND_bytes(bytes(out), static_cast<int>(n)) != 1) return Fail(Error("the system's random source failed"));
  return out;
}

}  // namespace

Result<std::string> newKey() { return randomBytes(kKeySize); }

Result<std::string> seal(std::string_view key, std::string_view plain) {
  // EVP reads 32 key bytes through a bare pointer and cannot see the real length, so a short key
  // has to be refused first.
  if (key.size() != kKeySize) return Fail(Error("quicklogin: the key is not 32 bytes long"));
  // GCM must not see the same nonce twice under one key: a repeat reveals how two plaintexts
  // differ and lets tags be forged.
  auto nonce = randomBytes(kNonceSize);
  if (!nonce) return Fail(Errorf("quicklogin: drawing a nonce: %w", nonce.error()));
  Cipher ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  std::string out = std::string(header()) + *nonce;
  size_t at = out.size();
  // Sized once, before pointers into it are taken: the empty list's 26 bytes of JSON give 17 + 26
  // + 16 = 59.
  out.resize(at + plain.size() + kTagSize);
  int n = 0, tail = 0;
  // The header goes in with no output buffer, which makes it additional data, and must come before
  // the plaintext; the tag exists only after the final call. The second update overwrites n, so n
  // counts ciphertext bytes only.
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, bytes(key), bytes(*nonce)) != 1 ||
      EVP_EncryptUpdate(ctx.get(), nullptr, &n, bytes(header()), static_cast<int>(header().size())) != 1 ||
      EVP_EncryptUpdate(ctx.get(), bytes(out) + at, &n, bytes(plain), static_cast<int>(plain.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), bytes(out) + at + n, &tail) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, bytes(out) + at + plain.size()) != 1) {
    return Fail(Error("quicklogin: sealing failed"));
  }
  return out;
}

Result<std::string> unseal(std::string_view key, std::string_view file) {
  const size_t start = header().size() + kNonceSize;
  // The length test also keeps the subtraction for sealed below from wrapping around zero.
  if (key.size() != kKeySize || file.size() < start + kTagSize || file.substr(0, header().size()) != header()) {
    return Fail(kUnreadable);
  }
  std::string_view nonce = file.substr(header().size(), kNonceSize);
  std::string_view sealed = file.substr(start, file.size() - start - kTagSize);
  std::string tag(file.substr(file.size() - kTagSize));
  Cipher ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  std::string plain(sealed.size(), '\0');
  int n = 0, tail = 0;
  // plain is filled before the tag is checked; only the final call checks it, so the text must not
  // leave this function unless that call succeeds.
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, bytes(key), bytes(nonce)) != 1 ||
      EVP_DecryptUpdate(ctx.get(), nullptr, &n, bytes(header()), static_cast<int>(header().size())) != 1 ||
      EVP_DecryptUpdate(ctx.get(), bytes(plain), &n, bytes(sealed), static_cast<int>(sealed.size())) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), bytes(plain) + n, &tail) != 1) {
    return Fail(kUnreadable);
  }
  return plain;
}

}  // namespace vxo::quicklogin
