/*
 * Checks and rewrites the text a manifest carries: file paths, issue times and download URLs.
 * NormalizePath turns a path into a relative one with slashes or refuses it, while isNormalPath
 * just answers whether a path has such a form. Issue times are read by ParseIssued, and
 * CheckIssued compares one with the last accepted time, then with the clocks. Clocks and accepted
 * times come in as arguments, so nothing is remembered between calls.
 */
#include <algorithm>

#include "base/ascii.h"
#include "base/civil_time.h"
#include "base/filepath.h"
#include "base/fmt.h"
#include "base/utf8.h"
#include "manifest/file_list_check.h"
#include "manifest/manifest.h"
#include "platform/unicode_case.h"

namespace vxo::manifest {
namespace {

// The longest file name that the usual file systems take.
constexpr size_t kMaxNameBytes = 255;

// A device's name on Windows, whatever follows its first dot: "nul", "NUL.txt", "com1.tar.gz".
bool isDeviceName(std::string_view name) {
  std::string_view stem = name.substr(0, std::min(name.find('.'), name.size()));
  while (stem.ends_with(' ')) stem.remove_suffix(1);  // "nul .txt" is the device too
  for (std::string_view device : {"CON", "PRN", "AUX", "NUL"}) {
    if (ascii::EqualFold(stem, device)) return true;
  }
  // A numbered port takes at least four bytes, and substr(3) would throw on fewer than three.
  // "com10" leaves "10", neither one digit nor a superscript, so it is an ordinary name.
  if (stem.size() < 4) return false;
  const std::string_view port = stem.substr(0, 3), number = stem.substr(3);
  if (!ascii::EqualFold(port, "COM") && !ascii::EqualFold(port, "LPT")) return false;
  // 1 to 9, and the superscript digits ¹ ² ³ that Windows takes for them.
  return (number.size() == 1 && number[0] >= '1' && number[0] <= '9') || number == "\xc2\xb9" || number == "\xc2\xb2" ||
         number == "\xc2\xb3";
}

}  // namespace

// Returns the text for the first problem, or an empty string. Within a name the characters are
// tested first, then devices, then the ending, so "nul?" is reported for its question mark.
std::string WindowsNameProblem(std::string_view path) {
  for (size_t start = 0; start < path.size();) {
    const size_t end = std::min(path.find('/', start), path.size());
    const std::string_view name = path.substr(start, end - start);
    start = end + 1;
    for (char c : name) {
      // Without the cast, a signed char would make the bytes of UTF-8 letters negative, hence
      // below 0x20, and "café" would be refused.
      if (static_cast<unsigned char>(c) < 0x20 || std::string_view(R"(<>:"|?*)").find(c) != std::string_view::npos) {
        return Sprintf("the name %q holds %q, which Windows does not allow in a name", name, std::string(1, c));
      }
    }
    if (isDeviceName(name)) return Sprintf("the name %q is a device's on Windows", name);
    if (name.ends_with('.') || name.ends_with(' ')) {
      return Sprintf("the name %q ends in a dot or a space, which Windows drops", name);
    }
  }
  return "";
}

std::string WindowsFolded(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (size_t i = 0; i < path.size();) {
    auto [r, size] = utf8::Decode(path.substr(i));
    if (r == utf8::kInvalid) {
      out += path[i++];  // a byte that is not UTF-8 stays as it is
      continue;
    }
    i += size;
    utf8::Append(out, platform::LowerCodePoint(r));
  }
  return out;
}

bool isNormalPath(std::string_view path) {
  if (path.empty() || path[0] == '/' || (path.size() >= 2 && path[1] == ':')) return false;
  size_t start = 0;
  // Goes one step past the last character so that the end closes a name as a slash does. "a/" thus
  // yields an empty last name and is refused.
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      const std::string_view name = path.substr(start, i - start);
      if (name.empty() || name == "." || name == ".." || name.size() > kMaxNameBytes) return false;
      start = i + 1;
      continue;
    }
    const auto c = static_cast<unsigned char>(path[i]);
    if (c < 0x20 || c == 0x7f || c == '\\') return false;
  }
  return true;
}

Result<std::string> NormalizePath(std::string_view path) {
  if (path.empty()) return Fail(Error("empty path"));
  // A NUL would cut the path short at the system call; other control characters garble
  // logs and messages.
  for (char c : path) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return Fail(Errorf("path %q contains a control character", path));
  }
  std::string slashed(path);
  // Must come before the tests below, which look for '/' alone: "..\x" has to become "../x" to be
  // seen as leaving the directory.
  for (char& c : slashed) {
    if (c == '\\') c = '/';
  }
  std::string clean = filepath::Clean(slashed);
  // Cleaning folds the inner "..", so one that is left stands in front: "a/../../b" becomes
  // "../b". Testing for the slash too keeps "..a" a plain name.
  if (clean.starts_with("/") || clean.starts_with("../") || clean == "..") {
    return Fail(Errorf("path %q escapes the client directory", path));
  }
  if (clean.size() >= 2 && clean[1] == ':') return Fail(Errorf("path %q is absolute", path));
  if (clean == ".") return Fail(Errorf("path %q does not name a file", path));
  for (size_t start = 0; start < clean.size();) {
    size_t end = std::min(clean.find('/', start), clean.size());
    if (end - start > kMaxNameBytes) {
      return Fail(Errorf("path %q has a name longer than %d bytes", path, kMaxNameBytes));
    }
    start = end + 1;
  }
  return clean;
}

Result<int64_t> ParseIssued(std::string_view text) {
  auto bad = [&] { return Fail(Errorf(R"("issued" %q is not a UTC time such as 2026-12-15T09:30:00Z)", text)); };
  // YYYY-MM-DDTHH:MM:SSZ, every field in range (checked by writing it back).
  if (text.size() != 20) return bad();
  int64_t f[6] = {};
  // Offset and length of each field, year to second. With digits alone, four at most, each value
  // fits the int casts below.
  const size_t at[6] = {0, 5, 8, 11, 14, 17}, len[6] = {4, 2, 2, 2, 2, 2};
  for (int i = 0; i < 6; ++i) {
    for (size_t k = at[i]; k < at[i] + len[i]; ++k) {
      if (text[k] < '0' || text[k] > '9') return bad();
      f[i] = f[i] * 10 + (text[k] - '0');
    }
  }
  if (text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':' || text[19] != 'Z') {
    return bad();
  }
  int64_t seconds = FromUTC(f[0], static_cast<int>(f[1]), static_cast<int>(f[2]), static_cast<int>(f[3]),
                            static_cast<int>(f[4]), static_cast<int>(f[5]));
  // The day has no upper bound here: 2026-02-30 passes the comparisons but fails the write-back,
  // since no real date is written that way.
  if (f[1] < 1 || f[1] > 12 || f[2] < 1 || f[3] > 23 || f[4] > 59 || f[5] > 59 || FormatIssued(seconds) != text) {
    return bad();
  }
  return seconds;
}

std::string FormatIssued(int64_t seconds) {
  const CivilTime c = UTCTime(seconds);
  // The year unpadded, as strftime's %Y writes it: a year before 1000 never round-trips.
  return Sprintf("%d-%02d-%02dT%02d:%02d:%02dZ", c.year, c.month, c.day, c.hour, c.minute, c.second);
}

// An equal time passes, so the same manifest can be taken again. A missing issue time is refused
// once a readable one was accepted; otherwise leaving the field out would skip the comparison.
Result<void> CheckNotOlder(std::string_view issued, std::string_view accepted) {
  auto before = ParseIssued(accepted);
  if (!before) return {};  // nothing (readable) accepted yet
  if (issued.empty()) {
    return Fail(Errorf("the manifest carries no issue time, but one issued at %s was accepted before; "
                       "refusing an older manifest",
                       accepted));
  }
  auto now = ParseIssued(issued);
  if (!now) return Fail(now);
  if (*now < *before) {
    return Fail(Errorf("the manifest was issued at %s, before the one issued at %s that was accepted already; "
                       "refusing an older manifest",
                       issued, accepted));
  }
  return {};
}

Result<void> CheckNotFuture(std::string_view issued, const Clocks& clocks) {
  if (issued.empty()) return {};
  auto at = ParseIssued(issued);
  if (!at) return Fail(at);
  // The issue time is of the years 0 to 9999, so the subtraction cannot overflow
  // whatever the clock reads.
  auto ahead = [&](int64_t clock, std::string_view whose) -> Result<void> {
    // A time exactly the limit ahead still passes. Either clock can refuse, the server's just when
    // it is known.
    if (*at - kIssuedAheadLimit <= clock) return {};
    return Fail(Errorf("the manifest was issued at %s, more than a day after %s clock (%s); refusing a manifest "
                       "from the future",
                       issued, whose, FormatIssued(clock)));
  };
  if (auto r = ahead(clocks.machine, "this machine's"); !r) return r;
  if (clocks.server) return ahead(*clocks.server, "the server's");
  return {};
}

Result<void> CheckIssued(std::string_view issued, std::string_view accepted, const Clocks& clocks) {
  // Sets aside an accepted time too far ahead of this machine's clock. With 2099 accepted and the
  // clock in 2026, a manifest issued now would otherwise be refused as older. The emptied text
  // does not parse, which CheckNotOlder takes as nothing accepted.
  if (auto before = ParseIssued(accepted); before && *before - kIssuedAheadLimit > clocks.machine) accepted = {};
  if (auto r = CheckNotOlder(issued, accepted); !r) return r;
  return CheckNotFuture(issued, clocks);
}

Result<void> ValidateHTTPS(std::string_view url) {
  if (url.empty()) return Fail(Error("missing URL"));
  constexpr std::string_view kScheme = "https://";
  // The length test keeps the loop from indexing past a short URL. The scheme matches in either
  // case, and what follows it is not looked at.
  bool https = url.size() >= kScheme.size();
  for (size_t i = 0; https && i < kScheme.size(); ++i) {
    https = ascii::Lower(url[i]) == kScheme[i];
  }
  if (!https) return Fail(Errorf("URL %q is not HTTPS; the launcher only downloads over HTTPS", url));
  return {};
}

}  // namespace vxo::manifest
