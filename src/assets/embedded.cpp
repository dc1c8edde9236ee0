// The compiled-in trees, laid down by the assembler (see cmake/embed.cmake): assets/
// without theme/, assets/theme/ under "theme/" with the Christmas layout, the theme art
// and the effects' pictures; the last three are written at build time.
#include <algorithm>
#include <cstdint>

#include "assets/fs.h"
#include "base/embedded.h"

extern "C" {
extern const VxoEmbeddedFile vxo_assets_first_table[];
extern const uint64_t vxo_assets_first_count;
extern const VxoEmbeddedFile vxo_assets_theme_table[];
extern const uint64_t vxo_assets_theme_count;
extern const VxoEmbeddedFile vxo_assets_art_table[];
extern const uint64_t vxo_assets_art_count;
extern const VxoEmbeddedFile vxo_assets_effects_table[];
extern const uint64_t vxo_assets_effects_count;
}

namespace vxo::assets {
namespace {

std::shared_ptr<const Tree> treeOf(const VxoEmbeddedFile* table, uint64_t count) {
  auto tree = std::make_shared<Tree>();
  tree->entries.reserve(count);
  for (uint64_t i = 0; i < count; ++i) {
    tree->entries.push_back({table[i].name, {reinterpret_cast<const char*>(table[i].data), table[i].size}});
  }
  std::sort(tree->entries.begin(), tree->entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  return tree;
}

}  // namespace

const FS& Embedded() {
  static const FS fs({treeOf(vxo_assets_first_table, vxo_assets_first_count),
                      treeOf(vxo_assets_theme_table, vxo_assets_theme_count),
                      treeOf(vxo_assets_art_table, vxo_assets_art_count),
                      treeOf(vxo_assets_effects_table, vxo_assets_effects_count)});
  return fs;
}

}  // namespace vxo::assets
