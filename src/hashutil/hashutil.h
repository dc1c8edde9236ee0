// SHA-512 of files and streams as 128 upper-case hexadecimal digits, and the size and
// speed texts of logs and messages (1.5KB, 117.7MB, 10Mbit/s) and of the player's
// progress line (1.20 GB, 12.5 MB/s).
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <array>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "platform/files.h"

namespace vxo::hashutil {

// Progress of File: each chunk's byte count and whether the digest took it.
using Progress = std::function<void(size_t bytes, bool ok)>;
// Sees every block of the file as it is hashed, in order: another job that needs the
// same bytes (cutting the file into chunks, delta/chunk_index.h) rides on the one read.
using Tap = std::function<void(std::string_view bytes)>;

// The SHA-512 of a file, read in 1 MiB chunks with the token checked before each read.
[[nodiscard]] Result<std::string> File(const Context& ctx, const std::string& path, const Progress& progress = {},
                                       const Tap& tap = {});
// The same over a descriptor open for reading (read from where it stands); `path`
// names it in errors. `size`, when the caller knows it (below 0: unknown), spares a
// small file the read that would only find its end, and the read-ahead advice.
[[nodiscard]] Result<std::string> Descriptor(const Context& ctx, platform::NativeHandle fd, const std::string& path,
                                             const Progress& progress = {}, int64_t size = -1, const Tap& tap = {});

// An incremental SHA-512: Write bytes as they pass, Sum at any time.
class Hasher {
 public:
  Hasher();
  ~Hasher();
  Hasher(Hasher&&) noexcept;
  Hasher& operator=(Hasher&&) noexcept;
  void Write(std::string_view bytes);
  // The digest text of everything written so far.
  std::string Sum() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// A stream reader that passes everything read through a SHA-512.
class Reader {
 public:
  explicit Reader(std::istream& in) : in_(in) {}
  // Reads up to `buf.size()` bytes; 0 at the end.
  size_t Read(std::span<char> buf);
  std::string Sum() const { return hash_.Sum(); }

 private:
  std::istream& in_;
  Hasher hash_;
};
inline Reader NewReader(std::istream& in) { return Reader(in); }

// Upper-case hexadecimal text of digest bytes.
std::string Format(std::string_view digest);

// A (divisor, suffix) table of formatScaled.
using UnitTable = std::span<const std::pair<double, std::string_view>>;
extern const UnitTable kByteUnits;  // TB GB MB KB B, powers of 1024
extern const UnitTable kBitUnits;   // Gbit Mbit Kbit bit, powers of 1000

// `value` over the first divisor not above it, in at most `digits` significant digits,
// with the unit's suffix: 1536 → "1.5KB".
std::string formatScaled(int digits, UnitTable units, double value);
std::string FormatBytes(int64_t bytes);
// A rate in bytes per second as bits per second: 1250000 → "10Mbit/s".
std::string FormatSpeed(double bytesPerSecond);

// The words a language writes sizes with.
struct SizeUnits {
  std::array<std::string, 5> names{"B", "KB", "MB", "GB", "TB"};  // powers of 1024 from 1
  std::string decimalSeparator = ".";
};
// A size for people, at a steady width while it grows: powers of 1024, three figures (two
// decimals below 10, one below 100, none below 1000; from 1000 on the next unit), whole
// bytes, and a space before the unit: "0 B", "999 B", "0.98 KB", "12.5 MB", "1.20 GB".
// Negative and non-finite values read as 0.
std::string FormatSize(double bytes, const SizeUnits& units = {});

}  // namespace vxo::hashutil
