/*
 * Builds a sorted table of the running executable's function names once per process and finds the
 * function an offset falls in. Main runs load, which takes the section layout from the mapped
 * image and the symbol and string tables from the file on disk. An early return in load leaves
 * symbols_ empty, so FunctionAt gives null, while the address range, set first, still works.
 */
#include "guard/win/module_symbols.h"

#include <windows.h>

#include <algorithm>
#include <memory>

#include "platform/native_path.h"

namespace vxo::guard::win {
namespace {

constexpr size_t kSymbolSize = 18;  // one record of the COFF symbol table

// Joined byte by byte, low byte first: 18-byte records leave their 32-bit fields unaligned.
uint16_t u16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t u32(const unsigned char* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// `size` bytes at `offset` of the file; false when they cannot all be read.
bool readAt(HANDLE file, uint64_t offset, void* out, DWORD size) {
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(offset);
  DWORD got = 0;
  return ::SetFilePointerEx(file, at, nullptr, FILE_BEGIN) && ::ReadFile(file, out, size, &got, nullptr) &&
         got == size;
}

struct Closer {
  void operator()(HANDLE h) const { ::CloseHandle(h); }
};

}  // namespace

const ModuleSymbols& ModuleSymbols::Main() {
  static const ModuleSymbols* main = [] {
    auto* m = new ModuleSymbols;  // kept for the life of the process: the crash handler reads it
    m->load();
    return m;
  }();
  return *main;
}

void ModuleSymbols::load() {
  HMODULE module = ::GetModuleHandleW(nullptr);
  const auto* image = reinterpret_cast<const unsigned char*>(module);
  const auto* nt =
      reinterpret_cast<const IMAGE_NT_HEADERS64*>(image + reinterpret_cast<const IMAGE_DOS_HEADER*>(image)->e_lfanew);
  base_ = reinterpret_cast<uintptr_t>(module);
  size_ = nt->OptionalHeader.SizeOfImage;
  const IMAGE_SECTION_HEADER* sections = IMAGE_FIRST_SECTION(nt);
  const int sectionCount = nt->FileHeader.NumberOfSections;
  for (int i = 0; i < sectionCount; ++i) {
    if (sections[i].Characteristics & IMAGE_SCN_CNT_CODE) {
      codeEnd_ = std::max<uint32_t>(codeEnd_, sections[i].VirtualAddress + sections[i].Misc.VirtualSize);
    }
  }

  // A path that does not fit is cut and n equals the buffer size, so that counts as failure too.
  std::wstring path(32768, L'\0');
  const DWORD n = ::GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
  if (n == 0 || n >= path.size()) return;
  path.resize(n);
  const size_t slash = path.find_last_of(L"\\/");
  fileName_ = platform::NativeText(slash == std::wstring::npos ? path : path.substr(slash + 1));

  // The symbol table is not mapped with the image: it is read from the file.
  const uint32_t tableAt = nt->FileHeader.PointerToSymbolTable, count = nt->FileHeader.NumberOfSymbols;
  if (tableAt == 0 || count == 0) return;
  std::unique_ptr<void, Closer> file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  // This value is not null, so without the release Closer would be run on it.
  if (file.get() == INVALID_HANDLE_VALUE) {
    (void)file.release();
    return;
  }
  std::string table(size_t{count} * kSymbolSize, '\0');
  unsigned char sizeField[4];
  if (!readAt(file.get(), tableAt, table.data(), static_cast<DWORD>(table.size())) ||
      !readAt(file.get(), tableAt + table.size(), sizeField, sizeof sizeField)) {
    return;
  }
  // The string table of the long names follows, its size (counting that field) first.
  std::string strings(std::max<uint32_t>(u32(sizeField), 4), '\0');
  // Name offsets count from the size field, so its four bytes stay in front as zeros and offsets
  // need no adjusting. A size of 4 means no long names.
  if (strings.size() > 4 && !readAt(file.get(), tableAt + table.size() + 4, strings.data() + 4,
                                    static_cast<DWORD>(strings.size() - 4))) {
    return;
  }

  const auto* records = reinterpret_cast<const unsigned char*>(table.data());
  for (uint32_t i = 0; i < count; i += 1 + records[i * kSymbolSize + 17]) {  // auxiliary records follow some
    const unsigned char* s = records + size_t{i} * kSymbolSize;
    // Read as signed, 0xFFFF becomes -1: zero and negative numbers mark undefined, absolute and
    // debug symbols, which lie in no section.
    const int section = static_cast<int16_t>(u16(s + 12));
    const uint8_t storage = s[16];
    if (section <= 0 || section > sectionCount || !ISFCN(u16(s + 14)) ||
        (storage != IMAGE_SYM_CLASS_EXTERNAL && storage != IMAGE_SYM_CLASS_STATIC)) {
      continue;
    }
    std::string_view name;
    if (u32(s) == 0) {  // a long name: its offset in the string table
      const uint32_t at = u32(s + 4);
      if (at >= strings.size()) continue;
      name = std::string_view(strings.c_str() + at);
    } else {
      const char* shortName = reinterpret_cast<const char*>(s);
      // A name of exactly eight characters has no NUL, so the search stops at the field's end.
      name = std::string_view(shortName, std::find(shortName, shortName + 8, '\0') - shortName);
    }
    // A symbol's value counts from its section: 0x250 in a section at 0x1000 gives 0x1250. The
    // name's offset is taken before the append below, so it points at the first character.
    symbols_.push_back({sections[section - 1].VirtualAddress + u32(s + 8), static_cast<uint32_t>(names_.size())});
    names_.append(name).push_back('\0');
  }
  // FunctionAt's binary search needs this order; among symbols with the same start, the last in
  // the file wins there.
  std::ranges::stable_sort(symbols_, {}, &Symbol::start);
}

const char* ModuleSymbols::FunctionAt(uint32_t offset) const {
  if (offset >= codeEnd_) return nullptr;
  // The first start above the offset, so the symbol before it is the answer: with starts 0x1000
  // and 0x1040, 0x1050 gives the second. No lengths are kept, so a gap counts to the function
  // before it.
  auto after = std::ranges::upper_bound(symbols_, offset, {}, &Symbol::start);
  if (after == symbols_.begin()) return nullptr;
  return names_.data() + std::prev(after)->name;
}

}  // namespace vxo::guard::win
