// Whether a downloaded build is a program this machine can start, judged by its first
// bytes before it is swapped in: a build that cannot start would leave no launcher. The
// rule of each file format is portable; which formats the system starts is its own
// (CheckRunnable, in the system's folder).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/error.h"

namespace vxo::selfupdate {

// The bytes of a build's start that the checks are given (more than any header they read).
inline constexpr size_t kHeaderBytes = 4096;

// What an ELF executable of one machine says in its identification and header.
struct ELFMachine {
  uint8_t fileClass = 0;  // 1: 32-bit, 2: 64-bit
  uint8_t byteOrder = 0;  // 1: little-endian, 2: big-endian
  uint16_t machine = 0;   // the machine type (62: x86-64, 183: AArch64)
};

// What a PE executable's file header says of the machine it runs on.
struct PEMachine {
  uint16_t machine = 0;  // IMAGE_FILE_MACHINE_*: 0x8664 x64, 0xaa64 ARM64, 0x14c x86
};

// The file starts with "#!": the system starts it through the interpreter it names.
bool IsScript(std::string_view header);
// The file starts with the ELF magic bytes.
bool IsELF(std::string_view header);
// Fails unless the ELF header says `want`'s class, byte order and machine type.
[[nodiscard]] vxo::Result<void> CheckELF(std::string_view header, const ELFMachine& want);

// The file starts with the "MZ" of a DOS header, as every PE file does.
bool IsPE(std::string_view header);
// Fails unless the header is that of a PE image for `want`'s machine that is a program,
// not a DLL: the "MZ" header, its e_lfanew pointing within `header`, the "PE\0\0"
// signature there, the machine type, and the characteristics of an executable image.
[[nodiscard]] vxo::Result<void> CheckPE(std::string_view header, const PEMachine& want);

// Fails, saying why, unless the file starting with `header` is a program this system
// starts on this machine.
[[nodiscard]] vxo::Result<void> CheckRunnable(std::string_view header);

}  // namespace vxo::selfupdate
