// The programs Linux starts: scripts through their interpreter, and ELF executables of
// the machine this launcher was built for.
#include <elf.h>

#include "selfupdate/executable.h"

namespace vxo::selfupdate {

namespace {

constexpr ELFMachine thisMachine() {
  ELFMachine m;
  m.fileClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
  m.byteOrder = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;
#if defined(__x86_64__)
  m.machine = EM_X86_64;
#elif defined(__aarch64__)
  m.machine = EM_AARCH64;
#elif defined(__i386__)
  m.machine = EM_386;
#elif defined(__arm__)
  m.machine = EM_ARM;
#else
#error "the ELF machine type of this architecture is not known here"
#endif
  return m;
}

}  // namespace

vxo::Result<void> CheckRunnable(std::string_view header) {
  if (IsScript(header)) return {};
  if (!IsELF(header)) return Fail(Error("it is neither an ELF executable nor a \"#!\" script"));
  return CheckELF(header, thisMachine());
}

}  // namespace vxo::selfupdate
