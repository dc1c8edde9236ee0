// Fuzz target for the SMBIOS walk: the input is a structure table and, read another
// way, a raw firmware-table reply with its 8-byte header. Every structure found must lie
// inside the table and be of the type asked for.
#include <cstdint>
#include <span>

#include "game/fingerprint_rules.h"

namespace {

void walk(std::span<const uint8_t> table) {
  using namespace vxo::game;
  for (uint8_t type : {uint8_t{0}, uint8_t{1}, uint8_t{2}, uint8_t{127}}) {
    auto s = findSMBIOSType(table, type);
    if (!s) continue;
    if (s->size() < 4 || (*s)[0] != type) __builtin_trap();
    if (s->data() < table.data() || s->data() + s->size() > table.data() + table.size()) __builtin_trap();
  }
  if (auto uuid = uuidFromSMBIOS(table); uuid && uuid->size() != 36) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> input(data, size);
  walk(input);
  if (auto table = vxo::game::smbiosTableFromRaw(input)) walk(*table);
  return 0;
}
