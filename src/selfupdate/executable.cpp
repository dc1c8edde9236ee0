#include "selfupdate/executable.h"

#include "base/fmt.h"

namespace vxo::selfupdate {

namespace {

std::string_view className(uint8_t c) {
  switch (c) {
    case 1: return "32-bit";
    case 2: return "64-bit";
    default: return "unknown-class";
  }
}
std::string_view orderName(uint8_t o) {
  switch (o) {
    case 1: return "little-endian";
    case 2: return "big-endian";
    default: return "unknown-byte-order";
  }
}

}  // namespace

bool IsScript(std::string_view header) { return header.starts_with("#!"); }

bool IsELF(std::string_view header) { return header.starts_with("\x7f" "ELF"); }

vxo::Result<void> CheckELF(std::string_view header, const ELFMachine& want) {
  // e_ident[EI_CLASS] and [EI_DATA] at 4 and 5; e_machine at 18 in both classes, in the
  // file's own byte order.
  if (!IsELF(header)) return Fail(Error("it is not an ELF file"));
  if (header.size() < 20) return Fail(Error("its ELF header is cut short"));
  const auto fileClass = static_cast<uint8_t>(header[4]), byteOrder = static_cast<uint8_t>(header[5]);
  if (fileClass != want.fileClass) {
    return Fail(Errorf("it is a %s ELF executable; this machine runs %s ones", className(fileClass),
                       className(want.fileClass)));
  }
  if (byteOrder != want.byteOrder) {
    return Fail(Errorf("it is a %s ELF executable; this machine runs %s ones", orderName(byteOrder),
                       orderName(want.byteOrder)));
  }
  auto half = [&](size_t at) {  // a two-byte field in the file's byte order
    const auto lo = static_cast<uint8_t>(header[byteOrder == 1 ? at : at + 1]);
    const auto hi = static_cast<uint8_t>(header[byteOrder == 1 ? at + 1 : at]);
    return static_cast<uint16_t>(lo | hi << 8);
  };
  // e_type at 16: an object file or a core file has the right magic but cannot be started.
  const uint16_t type = half(16);
  if (type != 2 && type != 3) {
    return Fail(Errorf("it is an ELF file of type %d, not an executable (type 2 or 3)", type));
  }
  const uint16_t machine = half(18);
  if (machine != want.machine) {
    return Fail(Errorf("it is an ELF executable for machine type %d; this machine runs type %d", machine,
                       want.machine));
  }
  return {};
}

}  // namespace vxo::selfupdate
