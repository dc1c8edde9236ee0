// vxostrel-artgen: renders the launcher's theme art and application icon from the
// editable sources in art/ into a folder laid out like the compiled-in tree; the build
// embeds that folder. With --sheet it writes the contact sheet of every image.
//
//   vxostrel-artgen --art DIR [--out DIR] [--sheet FILE]
#include <cstdio>
#include <string>
#include <string_view>

#include "base/fmt.h"
#include "platform/files.h"
#include "catalog.h"
#include "ico.h"
#include "effects.h"
#include "sheet.h"
#include "ui/gfx/png.h"

namespace vxo::artgen {
namespace {

struct Args {
  std::string art, out, sheet;
};

Result<Args> parseArgs(int argc, char** argv) {
  Args a;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    std::string* slot = arg == "--art" ? &a.art : arg == "--out" ? &a.out : arg == "--sheet" ? &a.sheet : nullptr;
    if (!slot || i + 1 >= argc) return Fail(Errorf("unexpected argument %q", arg));
    *slot = argv[++i];
  }
  if (a.art.empty() || (a.out.empty() && a.sheet.empty()))
    return Fail("usage: vxostrel-artgen --art DIR [--out DIR] [--sheet FILE]");
  return a;
}

Result<void> writeFile(const std::string& path, std::string_view data) {
  const size_t slash = path.rfind('/');
  if (slash != std::string::npos)
    if (auto ok = platform::MkdirAll(path.substr(0, slash)); !ok) return ok;
  return platform::WriteFile(path, data);
}

Result<void> writePNG(const std::string& path, const gfx::RGBA& img) {
  auto png = gfx::EncodePNG(img);
  if (!png) return Fail(Errorf("encoding %s: %w", path, png.error()));
  if (auto ok = writeFile(path, *png); !ok) return Fail(Errorf("writing %s: %w", path, ok.error()));
  return {};
}

// Every picture and the icon, at their paths below `out`.
Result<void> writeTree(const std::string& out, const Art& art) {
  for (const Picture& p : art.pictures)
    if (auto ok = writePNG(out + "/" + p.path, p.image); !ok) return ok;
  std::vector<IconImage> icon;
  for (const gfx::RGBA& img : art.iconImages) {
    auto png = gfx::EncodePNG(img);
    if (!png) return Fail(Errorf("encoding the icon: %w", png.error()));
    icon.push_back({img.Width(), img.Height(), std::move(*png)});
  }
  if (auto ok = writeFile(out + "/" + art.iconPath, WriteICO(icon)); !ok)
    return Fail(Errorf("writing %s: %w", art.iconPath, ok.error()));
  return {};
}

Result<void> run(const Args& args) {
  auto src = LoadSources(args.art);
  if (!src) return Fail(src);
  // Always the compiled-in face: the art must not depend on the fonts of the machine.
  const auto fonts = gfx::NewFontSet({});
  auto art = Render(*src, *fonts);
  if (!art) return Fail(art);
  if (!args.out.empty())
    if (auto ok = writeTree(args.out, *art); !ok) return ok;
  if (!args.sheet.empty()) {
    // The sheet shows the effects' pictures too, so that it covers all the shipped art.
    for (auto& e : tools::effectgen::AllArt()) art->pictures.push_back({"animations/" + e.Path, std::move(e.Image)});
    return writePNG(args.sheet, ContactSheet(*art, *fonts));
  }
  return {};
}

}  // namespace
}  // namespace vxo::artgen

int main(int argc, char** argv) {
  auto args = vxo::artgen::parseArgs(argc, argv);
  if (!args) {
    std::fprintf(stderr, "vxostrel-artgen: %s\n", args.error().Message().c_str());
    return 2;
  }
  if (auto ok = vxo::artgen::run(*args); !ok) {
    std::fprintf(stderr, "vxostrel-artgen: %s\n", ok.error().Message().c_str());
    return 1;
  }
  return 0;
}
