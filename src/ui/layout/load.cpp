// Loading the layout of a theme: the first theme along its extends chain that ships a
// readable layout.json supplies the layout; a broken one is not skipped.
#include "base/fmt.h"
#include "ui/layout/layout.h"
#include "ui/theme/theme.h"

namespace vxo::ui::layout {

Result<Layout> LoadChain(const assets::FS& files, const std::vector<std::string>& chain, std::string_view theme) {
  for (const std::string& name : chain) {
    std::string path = "theme/" + name + "/" + std::string(kFileName);
    auto data = files.ReadFile(path);
    if (!data) continue;  // whatever the reason, a parent may still have one
    auto layout = Parse(*data);
    if (!layout) return Fail(Errorf("layout: %s: %w", path, layout.error()));
    return layout;
  }
  return Fail(Errorf("layout: no %s was found for theme %q or anything it extends", kFileName, theme));
}

Result<Layout> Load(const assets::FS& files, std::string_view theme) {
  auto chain = ui::theme::Chain(files, theme);
  if (!chain) return Fail(chain);
  return LoadChain(files, *chain, theme);
}

}  // namespace vxo::ui::layout
