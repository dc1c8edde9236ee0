#include "hashutil/hashutil.h"

#include <openssl/evp.h>

#include "base/fmt.h"
#include "platform/files.h"

namespace vxo::hashutil {

constexpr size_t kChunk = 1u << 20;

struct Hasher::State {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  ~State() { EVP_MD_CTX_free(ctx); }
};

Hasher::Hasher() : state_(std::make_unique<State>()) { EVP_DigestInit_ex(state_->ctx, EVP_sha512(), nullptr); }
// Defaulted here, where State is a complete type, as unique_ptr needs to delete it. A moved-from
// Hasher has no State and must not be written to or summed.
Hasher::~Hasher() = default;
Hasher::Hasher(Hasher&&) noexcept = default;
Hasher& Hasher::operator=(Hasher&&) noexcept = default;

void Hasher::Write(std::string_view bytes) { EVP_DigestUpdate(state_->ctx, bytes.data(), bytes.size()); }

std::string Hasher::Sum() const {
  // Finish a copy, so that writing may go on.
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> copy(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  EVP_MD_CTX_copy_ex(copy.get(), state_->ctx);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_DigestFinal_ex(copy.get(), digest, &len);
  return Format(std::string_view(reinterpret_cast<const char*>(digest), len));
}

size_t Reader::Read(std::span<char> buf) {
  in_.read(buf.data(), static_cast<std::streamsize>(buf.size()));
  // The last read may fill only part of the buffer, so just the bytes that arrived are hashed.
  size_t n = static_cast<size_t>(in_.gcount());
  hash_.Write(std::string_view(buf.data(), n));
  return n;
}

std::string Format(std::string_view digest) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(digest.size() * 2);
  // Unsigned, so that bytes from 0x80 up do not give a negative index: 0xAB yields A, then B.
  for (unsigned char c : digest) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

Result<std::string> File(const Context& ctx, const std::string& path, const Progress& progress, const Tap& tap) {
  auto fd = platform::OpenRead(path);
  if (!fd) return Fail(fd);
  return Descriptor(ctx, fd->get(), path, progress, -1, tap);
}

Result<std::string> Descriptor(const Context& ctx, platform::NativeHandle fd, const std::string& path, const Progress& progress,
                               int64_t size, const Tap& tap) {
  if (size < 0 || static_cast<uint64_t>(size) > kChunk) platform::AdviseSequential(fd);

  // One buffer per thread, kept: a fresh megabyte per file would be mapped and faulted
  // in page by page every time, which costs as much as a tenth of the hashing.
  thread_local std::unique_ptr<char[]> buf(new char[kChunk]);
  Hasher hash;
  int64_t total = 0;
  while (true) {
    if (auto err = ctx.Err()) return Fail(*err);
    auto n = platform::ReadSome(fd, buf.get(), kChunk, path);
    if (!n) return Fail(Errorf("hashing %s: %w", path, n.error()));
    if (*n == 0) break;
    hash.Write(std::string_view(buf.get(), *n));
    if (tap) tap(std::string_view(buf.get(), *n));
    if (progress) progress(*n, true);
    total += static_cast<int64_t>(*n);
    // A short read of a regular file ends at its end: with the size known, the read
    // that would return nothing is not needed.
    if (total == size && *n < kChunk) break;
  }
  return hash.Sum();
}

}  // namespace vxo::hashutil
