/*
 * Sorts pointers to a file's sources by a rank computed from their compression, and turns a
 * setting's text into the preferred kind.
 */
#include "updater/source_choice.h"

#include <algorithm>

#include "base/ascii.h"

namespace vxo::updater {

namespace {

// A source's kind; any type other than xz and zstd is the file itself.
Compression kindOf(const manifest::Source& s) {
  switch (s.Kind) {
    case manifest::SourceKind::Zstd: return Compression::Zstd;
    case manifest::SourceKind::XZ: return Compression::XZ;
    case manifest::SourceKind::Plain: break;
  }
  return Compression::None;
}

// With xz preferred, xz ranks 0, zstd 1 and plain 3; only the order matters, not the gap.
int rank(Compression kind, Compression preferred) {
  if (kind == preferred) return 0;
  return 1 + static_cast<int>(kind);  // the enum's order: zstd, xz, plain
}

}  // namespace

std::optional<Compression> ParseCompression(std::string_view text) {
  if (ascii::EqualFold(text, "zstd")) return Compression::Zstd;
  if (ascii::EqualFold(text, "xz")) return Compression::XZ;
  if (ascii::EqualFold(text, "none")) return Compression::None;
  return std::nullopt;
}

std::vector<const manifest::Source*> SourcesInOrder(const manifest::File& f, Compression preferred) {
  std::vector<const manifest::Source*> order;
  order.reserve(f.Sources.size());
  // The pointers lead into `f.Sources`, so `f` must outlive the result and its list must stay
  // unchanged.
  for (const manifest::Source& s : f.Sources) order.push_back(&s);
  // Equal ranks must keep their published order, hence the stable sort.
  std::ranges::stable_sort(order, {}, [&](const manifest::Source* s) { return rank(kindOf(*s), preferred); });
  return order;
}

}  // namespace vxo::updater
