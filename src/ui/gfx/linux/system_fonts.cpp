// System fonts through fontconfig: every font file it knows, matched by file name.
#include "ui/gfx/system_fonts.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>

#include "base/ascii.h"
#include "base/fmt.h"

namespace vxo::ui::gfx {
namespace {

std::string_view baseName(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::vector<std::string> findSystemFonts(std::string_view fileName) {
  std::vector<std::string> found;
  if (fileName.empty()) return found;
  // Fontconfig indexes families, not file names: list every file and compare. The
  // list comes from its cache, and a set is built once per layout font.
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FILE, nullptr);
  FcFontSet* fonts = (pattern && objects) ? FcFontList(nullptr, pattern, objects) : nullptr;
  for (int i = 0; fonts && i < fonts->nfont; ++i) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) != FcResultMatch || !file) continue;
    std::string path(reinterpret_cast<const char*>(file));
    if (ascii::EqualFold(baseName(path), fileName) && std::ranges::find(found, path) == found.end()) found.push_back(path);
  }
  if (fonts) FcFontSetDestroy(fonts);
  if (objects) FcObjectSetDestroy(objects);
  if (pattern) FcPatternDestroy(pattern);
  std::ranges::sort(found, [&](const std::string& a, const std::string& b) {
    bool ea = baseName(a) == fileName, eb = baseName(b) == fileName;
    return ea != eb ? ea : a < b;
  });
  return found;
}

void releaseSystemFonts() { FcFini(); }

Result<std::string> readSystemFont(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail(ErrnoError(Sprintf("fonts: opening %s", path), errno));
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return Fail(Errorf("fonts: reading %s failed", path));
  return data;
}

}  // namespace vxo::ui::gfx
