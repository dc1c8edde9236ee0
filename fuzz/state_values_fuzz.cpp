// Fuzz target for the values the launcher reads back from its registry key: the input
// as a text value (the language, a manifest's issue time against a fixed one and the
// other way round) and, when it has the size of one, as a DWORD or QWORD (the last full
// check).
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "manifest/manifest.h"
#include "state/state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vxo;
  std::string_view text(reinterpret_cast<const char*>(data), size);

  // A known spelling, nothing for white space, or the value as stored.
  std::string lang = state::normalizeLanguage(text);
  const bool blank = text.find_first_not_of(" \t\n\v\f\r") == std::string_view::npos;
  if (lang != "en" && lang != "ru" && lang != text && !(blank && lang.empty())) __builtin_trap();

  const std::string_view issued = "2026-01-01T00:00:00Z";
  (void)manifest::CheckNotOlder(issued, text);
  (void)manifest::CheckNotOlder(text, issued);
  if (!manifest::CheckNotOlder(text, "")) __builtin_trap();  // nothing accepted yet: anything goes
  // Against clocks at either end of their range and a remembered time of either kind.
  for (int64_t clock : {INT64_MIN, int64_t{0}, int64_t{1767225600}, INT64_MAX}) {
    (void)manifest::CheckIssued(issued, text, {.machine = clock, .server = clock});
    (void)manifest::CheckIssued(text, issued, {.machine = clock, .server = std::nullopt});
  }

  // The registry holds a DWORD in exactly 4 bytes and a QWORD in 8, little-endian.
  if (size == 4 || size == 8) {
    uint64_t stored = 0;
    for (size_t i = size; i-- > 0;) stored = (stored << 8) | data[i];
    // Either a time the clock holds, at the stored millisecond, or none.
    if (auto when = state::fullCheckTime(stored)) {
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(when->time_since_epoch()).count();
      if (static_cast<uint64_t>(ms) != stored) __builtin_trap();
    }
  }
  return 0;
}
