// Internal to the delta tests: reproducible file contents and the edits an update makes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vxo::delta::testdata {

// `n` bytes of a game's pack file as far as a chunker can tell: runs of pseudo-random
// bytes (compressed assets) between runs of repetitive text (tables, scripts).
inline std::string PackLike(size_t n, uint64_t seed = 1) {
  std::string out;
  out.reserve(n);
  uint64_t x = seed * 0x9e3779b97f4a7c15ull + 1;
  auto next = [&] {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    return x;
  };
  while (out.size() < n) {
    const size_t run = 4096 + next() % 200000;
    if (next() % 4 == 0) {
      const std::string line = "item_" + std::to_string(next() % 100000) + " = { weight = 3, price = 120 }\n";
      for (size_t i = 0; i < run && out.size() < n; ++i) out += line[i % line.size()];
    } else {
      for (size_t i = 0; i < run && out.size() < n; ++i) out += static_cast<char>(next() >> 56);
    }
  }
  out.resize(n);
  return out;
}

// `data` with 4 KiB rewritten at each offset.
inline std::string Rewritten(std::string data, const std::vector<size_t>& offsets) {
  for (size_t at : offsets) {
    for (size_t i = 0; i < 4096 && at + i < data.size(); ++i) data[at + i] = static_cast<char>(~data[at + i] ^ 0x5a);
  }
  return data;
}

inline std::string Inserted(const std::string& data, size_t at, size_t n) {
  return data.substr(0, at) + std::string(n, 'I') + data.substr(at);
}

inline std::span<const uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

}  // namespace vxo::delta::testdata
