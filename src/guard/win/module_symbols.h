// Internal to the guard on Windows: the function names of the launcher's own executable,
// from the COFF symbol table the linker leaves in it (no line tables: the compiler that
// builds the Windows launcher ships no reader of its debugging data). A frame in it is
// shown as the function and "<module>+0x<offset>", the offset from the module's start
// of the instruction that was running (for a return address, of the call): support
// turns that into a source line with
//   addr2line -f -C -e vxostrel-launcher.exe $((0x140000000 + offset))
// (the image base as `objdump -p` prints it), on the executable of the same build.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vxo::guard::win {

class ModuleSymbols {
 public:
  // The running executable's symbols, read from its file on the first call (later calls
  // return the same table); an empty table when the file cannot be read or holds none.
  static const ModuleSymbols& Main();

  // Whether the address lies in the module's image.
  bool Contains(uintptr_t address) const { return address >= base_ && address - base_ < size_; }
  // The offset of an address in the module (Contains must hold).
  uint32_t Offset(uintptr_t address) const { return static_cast<uint32_t>(address - base_); }
  // The name of the function an offset lies in, as the linker knows it (mangled), or
  // null when none is known. Allocates nothing.
  const char* FunctionAt(uint32_t offset) const;
  // The module's file name without its folder ("vxostrel-launcher.exe").
  const char* FileName() const { return fileName_.c_str(); }

 private:
  struct Symbol {
    uint32_t start;  // offset of the function's first byte
    uint32_t name;   // offset of its NUL-terminated name in names_
  };
  void load();

  uintptr_t base_ = 0;
  uint32_t size_ = 0;
  uint32_t codeEnd_ = 0;  // the end of the last code section: no function lies beyond it
  std::string fileName_;
  std::vector<Symbol> symbols_;  // sorted by start
  std::string names_;
};

}  // namespace vxo::guard::win
