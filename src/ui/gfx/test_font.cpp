#include "ui/gfx/test_font.h"

#include <cstdint>
#include <map>

namespace vxo::ui::gfx::testing {
namespace {

// Big-endian writer for the font's tables.
struct Out {
  std::string b;
  Out& u16(int v) {
    b += static_cast<char>((v >> 8) & 0xff);
    b += static_cast<char>(v & 0xff);
    return *this;
  }
  Out& u32(uint32_t v) { return u16(static_cast<int>(v >> 16)).u16(static_cast<int>(v & 0xffff)); }
  Out& zeros(int n) {
    b.append(static_cast<size_t>(n), '\0');
    return *this;
  }
};

std::string head() {
  Out o;
  o.u32(0x00010000).u32(0x00010000).u32(0).u32(0x5F0F3CF5);
  o.u16(0x000B).u16(1000);  // flags (baseline at 0, integer sizes); units per em
  o.zeros(16);              // created, modified
  o.u16(50).u16(0).u16(450).u16(700);
  o.u16(0).u16(8).u16(2);  // style, smallest size, direction hint
  o.u16(0).u16(0);         // short offsets in loca, glyph data format
  return o.b;
}

std::string hhea() {
  Out o;
  o.u32(0x00010000).u16(800).u16(-200 & 0xffff).u16(0);
  o.u16(500).u16(0).u16(0).u16(450);  // max advance, min side bearings, max extent
  o.u16(1).u16(0).u16(0).zeros(8);    // caret slope and offset, reserved
  o.u16(0).u16(2);                    // metric format, metrics for both glyphs
  return o.b;
}

std::string maxp() {
  Out o;
  o.u32(0x00010000).u16(2).u16(4).u16(1).u16(0).u16(0).u16(2);
  o.zeros(16);  // no twilight points, storage, functions, instructions or components
  return o.b;
}

std::string hmtx() { return Out().u16(500).u16(0).u16(500).u16(50).b; }

std::string cmap() {
  Out o;
  o.u16(0).u16(1).u16(3).u16(1).u32(12);  // one subtable: Windows Unicode BMP
  // Format 4: the segment "A" → glyph 1, then the closing segment.
  o.u16(4).u16(32).u16(0);
  o.u16(4).u16(4).u16(1).u16(0);  // 2 × segments, search range, selector, shift
  o.u16('A').u16(0xFFFF).u16(0);  // ends, reserved pad
  o.u16('A').u16(0xFFFF);         // starts
  o.u16((1 - 'A') & 0xffff).u16(1);
  o.u16(0).u16(0);  // range offsets
  return o.b;
}

std::string glyf() {
  Out o;
  o.u16(1).u16(50).u16(0).u16(450).u16(700);  // one contour and its bounds
  o.u16(3).u16(0);                             // last point, no instructions
  o.b.append(4, '\x01');                       // four points on the curve, 16-bit deltas
  o.u16(50).u16(0).u16(400).u16(0);
  o.u16(0).u16(700).u16(0).u16(-700 & 0xffff);
  return o.b;
}

// The pair "A" "A" moves 100 units closer (format 0, horizontal).
std::string kern() {
  Out o;
  o.u16(0).u16(1);
  o.u16(0).u16(20).u16(0x0001);
  o.u16(1).u16(6).u16(0).u16(0);
  o.u16(1).u16(1).u16(-100 & 0xffff);
  return o.b;
}

}  // namespace

std::string BoxFont() {
  std::string g = glyf();
  std::map<std::string, std::string> tables = {
      {"cmap", cmap()}, {"glyf", g},      {"head", head()},
      {"hhea", hhea()}, {"hmtx", hmtx()}, {"kern", kern()},
      {"loca", Out().u16(0).u16(0).u16(static_cast<int>(g.size() / 2)).b}, {"maxp", maxp()},
  };
  int n = static_cast<int>(tables.size()), power = 1, log = 0;
  while (power * 2 <= n) power *= 2, ++log;
  Out o;
  o.u32(0x00010000).u16(n).u16(power * 16).u16(log).u16((n - power) * 16);
  uint32_t offset = 12 + 16 * static_cast<uint32_t>(tables.size());
  std::string data;
  for (const auto& [tag, body] : tables) {  // records sorted by tag, as the format asks
    o.b += tag;
    o.u32(0).u32(offset + static_cast<uint32_t>(data.size())).u32(static_cast<uint32_t>(body.size()));
    data += body;
    data.append((4 - data.size() % 4) % 4, '\0');
  }
  return o.b + data;
}

}  // namespace vxo::ui::gfx::testing
