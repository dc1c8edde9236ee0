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

// A little-endian field of the header.
uint32_t le(std::string_view h, size_t at, size_t bytes) {
  uint32_t v = 0;
  for (size_t i = bytes; i-- > 0;) v = v << 8 | static_cast<uint8_t>(h[at + i]);
  return v;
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

bool IsPE(std::string_view header) { return header.starts_with("MZ"); }

vxo::Result<void> CheckPE(std::string_view header, const PEMachine& want) {
  // The DOS header's e_lfanew (at 60) gives where the "PE\0\0" signature is; the COFF
  // file header follows it: Machine at +4, Characteristics at +22.
  constexpr uint32_t kExecutableImage = 0x0002, kDLL = 0x2000;
  if (!IsPE(header)) return Fail(Error("it is not a PE file"));
  if (header.size() < 64) return Fail(Error("its DOS header is cut short"));
  const uint32_t at = le(header, 60, 4);
  if (at < 64 || at > header.size() || header.size() - at < 24) {
    return Fail(Errorf("its PE header offset %d lies outside the first %d bytes", at, header.size()));
  }
  if (header.substr(at, 4) != std::string_view("PE\0\0", 4)) {
    return Fail(Errorf("it has no PE signature at offset %d", at));
  }
  const auto machine = static_cast<uint16_t>(le(header, at + 4, 2));
  if (machine != want.machine) {
    return Fail(Errorf("it is a PE executable for machine type 0x%04x; this machine runs type 0x%04x", machine,
                       want.machine));
  }
  const uint32_t characteristics = le(header, at + 22, 2);
  if (characteristics & kDLL) return Fail(Error("it is a DLL, not an executable"));
  if (!(characteristics & kExecutableImage)) {
    return Fail(Errorf("it is a PE file with characteristics 0x%04x, not an executable image", characteristics));
  }
  return {};
}

}  // namespace vxo::selfupdate
