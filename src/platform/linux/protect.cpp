// Data protection for the current user: AES-256-GCM under a key derived (HKDF-SHA256)
// from a per-user secret file, the machine id and the caller's entropy. Nobody else
// may read the secret, and the machine id ties blobs to this machine.
//
// Blob: version byte (1), 12-byte nonce, ciphertext, 16-byte tag; the version byte is
// also the additional authenticated data.
#include <fcntl.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "base/filepath.h"
#include "base/fmt.h"
#include "platform/dirs.h"
#include "platform/files.h"
#include "platform/protect.h"
#include "platform/temp_file.h"

namespace vxo::platform {
namespace {

constexpr size_t kSecretSize = 32;
constexpr size_t kKeySize = 32;
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;
constexpr char kVersion = 1;
// Part of the HKDF info, so changing even one character changes every derived key and leaves
// existing blobs unreadable.
constexpr std::string_view kLabel = "VXOstrel user data protection 1";

// Closes a descriptor on every way out.
struct Fd {
  // Owns the descriptor, so a copy would close the same number twice; readSecret keeps one
  // instance and passes only the plain int around.
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// OpenSSL takes unsigned char pointers. The std::string overload gives a writable buffer for
// output, the string_view one read-only input.
unsigned char* bytes(std::string& s) { return reinterpret_cast<unsigned char*>(s.data()); }
const unsigned char* bytes(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// The 32-byte secret, refused unless it is this user's regular file that nobody else may read.
Result<std::string> readSecret(const std::string& path) {
  // O_NOFOLLOW makes the open fail when the last path element is a symbolic link. The checks below
  // use fstat on the open descriptor, so they describe the very file that is read, even if the
  // path is replaced meanwhile.
  Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)};
  int fd = file.fd;
  if (fd < 0) return Fail(ErrnoError("protect: opening " + path, errno));
  struct stat st;
  if (::fstat(fd, &st) != 0) return Fail(ErrnoError("protect: stat " + path, errno));
  // The mask 077 covers all group and other bits: mode 0600 gives 0 and passes, while 0640 gives
  // 040 and is refused.
  if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
    return Fail(Errorf("protect: %s must be a file of this user that nobody else may read or write", path));
  }
  if (static_cast<size_t>(st.st_size) != kSecretSize) {
    return Fail(Errorf("protect: %s holds %d bytes, not %d", path, st.st_size, kSecretSize));
  }
  std::string secret(kSecretSize, '\0');
  size_t got = 0;
  // read may return fewer bytes than asked or be interrupted by a signal, so got counts up to 32.
  // A return of 0 means the file shrank after the size check.
  while (got < kSecretSize) {
    ssize_t n = ::read(fd, secret.data() + got, kSecretSize - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(ErrnoError("protect: reading " + path, errno));
    if (n == 0) return Fail(Errorf("protect: %s ended early", path));
    got += static_cast<size_t>(n);
  }
  return secret;
}

// Makes the secret file unless it exists. The secret is written in full to a temporary
// file first and moved into place only where no file is, which fails when another
// process stored its own first: every process then reads the one secret that won.
Result<void> createSecret(const std::string& path) {
  std::string dir = filepath::Dir(path);
  if (auto r = MkdirAll(dir, Permissions::OwnerOnly); !r) return Fail(Errorf("protect: %w", r.error()));
  struct stat st;
  // lstat does not follow a link, so a symbolic link in place of the folder fails the S_ISDIR
  // test.
  if (::lstat(dir.c_str(), &st) != 0) return Fail(ErrnoError("protect: stat " + dir, errno));
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return Fail(Errorf("protect: %s is not this user's folder", dir));
  // A folder that already existed may be open to others: 0755 & 077 is 055, so it is tightened to
  // 0700. Write access to the folder would be enough to swap the secret file.
  if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) {
    return Fail(ErrnoError("protect: making " + dir + " private", errno));
  }

  std::string secret(kSecretSize, '\0');
  if (RAND_bytes(bytes(secret), kSecretSize) != 1) return Fail(Error("protect: drawing a secret failed"));
  auto file = TempFile::Create(path, Permissions::OwnerOnly);
  if (!file) return Fail(ErrnoError("protect: creating a file in " + dir, ErrnoOf(file.error())));
  if (auto written = file->Write(secret); !written) {
    return Fail(Errorf("protect: writing %s: %w", file->Path(), written.error()));
  }
  // Another process that stored its secret first wins; this one's file goes.
  auto stored = file->Commit({.existing = Existing::Refuse, .durable = true});
  // EEXIST counts as success although this secret was not stored. The caller must therefore read
  // the file again and not assume which secret is in it.
  if (!stored && ErrnoOf(stored.error()) != EEXIST) {
    return Fail(ErrnoError("protect: storing " + path, ErrnoOf(stored.error())));
  }
  return {};
}

// Reads the secret and, when create is set, makes it if the file does not exist. Only ENOENT leads
// there: replacing a secret would make all blobs sealed under the old one unreadable. The second
// read picks up whichever process's secret was stored.
Result<std::string> userSecret(bool create) {
  auto dir = UserDataDir();
  if (!dir) return Fail(dir);
  std::string path = filepath::Join({*dir, "VXOstrel", "user.key"});
  auto secret = readSecret(path);
  if (!secret && create && ErrnoOf(secret.error()) == ENOENT) {
    if (auto r = createSecret(path); !r) return Fail(r);
    secret = readSecret(path);
  }
  return secret;
}

// Takes the first word of the first file that has one; a missing or empty file moves on to the
// next. The id is the HKDF salt, so blobs stop opening when it changes.
Result<std::string> machineId() {
  for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    std::ifstream in(path);
    std::string id;
    if (in >> id && !id.empty()) return id;
  }
  return Fail(Error("protect: this machine has no id in /etc/machine-id or /var/lib/dbus/machine-id"));
}

// Both directions come through here and must feed HKDF the same inputs: the secret as key, the
// machine id as salt, and label plus entropy as info. Only sealing lets the secret be created.
Result<std::string> deriveKey(bool createSecret, std::string_view entropy) {
  auto secret = userSecret(createSecret);
  if (!secret) return Fail(secret);
  auto machine = machineId();
  if (!machine) return Fail(machine);
  // The zero byte marks where the fixed label ends and the entropy starts. Entropy "abc" gives 31
  // + 1 + 3 = 35 bytes.
  std::string info = std::string(kLabel) + '\0' + std::string(entropy);
  std::unique_ptr<EVP_KDF, decltype(&EVP_KDF_free)> kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr), &EVP_KDF_free);
  std::unique_ptr<EVP_KDF_CTX, decltype(&EVP_KDF_CTX_free)> ctx(kdf ? EVP_KDF_CTX_new(kdf.get()) : nullptr,
                                                                 &EVP_KDF_CTX_free);
  char digest[] = "SHA256";
  // The parameters hold pointers, not copies, so digest, secret, machine and info must stay alive
  // and unchanged until EVP_KDF_derive returns.
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, secret->data(), secret->size()),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, machine->data(), machine->size()),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, info.data(), info.size()),
      OSSL_PARAM_construct_end(),
  };
  std::string key(kKeySize, '\0');
  if (!ctx || EVP_KDF_derive(ctx.get(), bytes(key), key.size(), params) != 1) {
    return Fail(Error("protect: deriving the key failed"));
  }
  return key;
}

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

}  // namespace

Result<std::string> ProtectForUser(std::string_view data, std::string_view entropy) {
  if (data.size() > INT_MAX - kTagSize) return Fail(Error("protect: the data is too large"));
  auto key = deriveKey(true, entropy);
  if (!key) return Fail(key);
  // For 100 bytes of data the blob has 1 + 12 + 100 + 16 = 129 bytes: nonce at offset 1,
  // ciphertext at 13, tag at 113.
  std::string blob(1 + kNonceSize + data.size() + kTagSize, '\0');
  blob[0] = kVersion;
  unsigned char* nonce = bytes(blob) + 1;
  unsigned char* out = nonce + kNonceSize;
  // The same entropy yields the same key each time, and GCM breaks down when a nonce repeats under
  // one key, so each blob draws a new one.
  if (RAND_bytes(nonce, kNonceSize) != 1) return Fail(Error("protect: drawing a nonce failed"));
  CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  int n = 0, last = 0;
  // The chain stops at the first failing call. The update with a null output feeds the version
  // byte as additional data; the n it sets is overwritten by the data update. The tag exists only
  // after the final call, so it is fetched last.
  bool ok = ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, bytes(*key), nonce) == 1 &&
            EVP_EncryptUpdate(ctx.get(), nullptr, &n, bytes(blob), 1) == 1 &&
            EVP_EncryptUpdate(ctx.get(), out, &n, bytes(data), static_cast<int>(data.size())) == 1 &&
            EVP_EncryptFinal_ex(ctx.get(), out + n, &last) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, out + data.size()) == 1;
  if (!ok) return Fail(Error("protect: sealing failed"));
  return blob;
}

Result<std::string> UnprotectForUser(std::string_view blob, std::string_view entropy) {
  // The smallest blob is 1 + 12 + 16 = 29 bytes, which holds empty data. This check keeps the
  // subtractions below from wrapping around.
  if (blob.size() < 1 + kNonceSize + kTagSize || blob.size() > INT_MAX) {
    return Fail(Errorf("protect: a sealed blob of %d bytes is damaged", blob.size()));
  }
  if (blob[0] != kVersion) return Fail(Errorf("protect: unknown format %d", static_cast<int>(blob[0])));
  // A missing secret is an error here, since a newly drawn one could not open an existing blob.
  auto key = deriveKey(false, entropy);
  if (!key) return Fail(key);
  std::string_view nonce = blob.substr(1, kNonceSize);
  std::string_view sealed = blob.substr(1 + kNonceSize, blob.size() - 1 - kNonceSize - kTagSize);
  // Copied because the control call takes a non-const pointer.
  std::string tag(blob.substr(blob.size() - kTagSize));
  std::string plain(sealed.size(), '\0');
  CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  int n = 0, last = 0;
  // Mirrors the sealing order, except that the tag is set before the final call, which is what
  // verifies it. Until then plain holds unverified bytes, so it is returned only when the whole
  // chain succeeded.
  bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, bytes(*key), bytes(nonce)) == 1 &&
            EVP_DecryptUpdate(ctx.get(), nullptr, &n, bytes(blob), 1) == 1 &&
            EVP_DecryptUpdate(ctx.get(), bytes(plain), &n, bytes(sealed), static_cast<int>(sealed.size())) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) == 1 &&
            EVP_DecryptFinal_ex(ctx.get(), bytes(plain) + n, &last) == 1;
  if (!ok) return Fail(Error("protect: the data was sealed for another user, machine or entropy, or is damaged"));
  return plain;
}

}  // namespace vxo::platform
