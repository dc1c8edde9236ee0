// The palette's names and the reading of "#RRGGBB" / "#RRGGBBAA" colours.
#include "palette.h"

#include <utility>

#include "base/fmt.h"
#include "base/hex.h"

namespace vxo::artgen {
namespace {

using Member = Col Palette::*;

// Find and Names both read this one table, so a colour added to Palette can't be looked up by name
// until it has a row here too.
const std::vector<std::pair<std::string_view, Member>>& table() {
  static const std::vector<std::pair<std::string_view, Member>> t = {
      {"night", &Palette::night},   {"deep", &Palette::deep},           {"navy", &Palette::navy},
      {"teal", &Palette::teal},     {"tealBright", &Palette::tealBright}, {"aqua", &Palette::aqua},
      {"gold", &Palette::gold},     {"goldLight", &Palette::goldLight}, {"goldDeep", &Palette::goldDeep},
      {"ivory", &Palette::ivory},   {"ink", &Palette::ink},             {"danger", &Palette::danger},
      {"snow", &Palette::snow},     {"holly", &Palette::holly},         {"berry", &Palette::berry},
      {"ember", &Palette::ember},   {"tank", &Palette::tank},           {"dmg", &Palette::dmg},
      {"heal", &Palette::heal},     {"buff", &Palette::buff},           {"trader", &Palette::trader},
  };
  return t;
}

}  // namespace

// Compares names exactly, including case. The pointer leads into this palette, so it is valid only
// while the palette lives.
const Col* Palette::Find(std::string_view name) const {
  for (const auto& [n, m] : table())
    if (n == name) return &(this->*m);
  return nullptr;
}



const std::vector<std::string_view>& Palette::Names() {
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> n;
    for (const auto& [name, _] : table()) n.push_back(name);
    return n;
  }();
  return names;
}

Result<Col> ParseColor(std::string_view text) {
  // Only one "#" is dropped, and the error messages below quote the text without it.
  if (text.starts_with('#')) text.remove_prefix(1);
  // Both accepted lengths are even, which is what lets the loop read text[i + 1] without a check.
  if (text.size() != 6 && text.size() != 8) return Fail(Errorf("colour %q is not #RRGGBB or #RRGGBBAA", text));
  // Alpha starts at 1, so a six-digit colour comes out opaque.
  float ch[4] = {1, 1, 1, 1};
  for (size_t i = 0; i < text.size(); i += 2) {
    const int hi = HexDigit(text[i]), lo = HexDigit(text[i + 1]);
    if (hi < 0 || lo < 0) return Fail(Errorf("colour %q has a digit that is not hexadecimal", text));
    // Two digits make one channel: "80" gives 8 * 16 + 0 = 128, and 128 / 255 is about 0.5.
    ch[i / 2] = static_cast<float>(hi * 16 + lo) / 255.f;
  }
  return Col{ch[0], ch[1], ch[2], ch[3]};
}

}  // namespace vxo::artgen
