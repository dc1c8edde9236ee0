// Heap accounting for a whole benchmark program: replaces the global operator new and
// delete so that every block carries its size in front. Include it in one source file
// of the program only (the replacements are the program's own definitions).
//   heap_count::live  the bytes allocated now
//   heap_count::peak  the most live bytes since the caller last stored into it
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace heap_count {

inline std::atomic<int64_t> live{0}, peak{0};
inline constexpr size_t kHeader = 16;

inline void* Counted(size_t n) {
  void* p = std::malloc(n + kHeader);
  if (!p) throw std::bad_alloc();
  *static_cast<size_t*>(p) = n;
  const int64_t now = live.fetch_add(static_cast<int64_t>(n)) + static_cast<int64_t>(n);
  int64_t was = peak.load();
  while (now > was && !peak.compare_exchange_weak(was, now)) {
  }
  return static_cast<char*>(p) + kHeader;
}

inline void Uncounted(void* p) {
  if (!p) return;
  char* block = static_cast<char*>(p) - kHeader;
  live.fetch_sub(static_cast<int64_t>(*reinterpret_cast<size_t*>(block)));
  std::free(block);
}

}  // namespace heap_count

void* operator new(size_t n) { return heap_count::Counted(n); }
void* operator new[](size_t n) { return heap_count::Counted(n); }
void operator delete(void* p) noexcept { heap_count::Uncounted(p); }
void operator delete[](void* p) noexcept { heap_count::Uncounted(p); }
void operator delete(void* p, size_t) noexcept { heap_count::Uncounted(p); }
void operator delete[](void* p, size_t) noexcept { heap_count::Uncounted(p); }
