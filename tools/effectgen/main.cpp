// vxostrel-effectgen: draws the pictures of the shipped effects, FOLDER/<effect>/<name>.png.
// The build runs it and compiles the folder in under "animations/".
//
//   vxostrel-effectgen [FOLDER]    (FOLDER defaults to assets/animations)
//
// The output is the same on every run.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "effects.h"
#include "ui/gfx/png.h"

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  if (argc > 2) {
    std::fprintf(stderr, "usage: vxostrel-effectgen [FOLDER]\n");
    return 2;
  }
  fs::path root = argc == 2 ? argv[1] : "assets/animations";
  for (const auto& art : vxo::tools::effectgen::AllArt()) {
    auto png = vxo::ui::gfx::EncodePNG(art.Image);
    if (!png) {
      std::fprintf(stderr, "vxostrel-effectgen: %s: %s\n", art.Path.c_str(), png.error().Message().c_str());
      return 1;
    }
    fs::path path = root / art.Path;
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(png->data(), static_cast<std::streamsize>(png->size()));
    out.close();
    if (ec || !out) {
      std::fprintf(stderr, "vxostrel-effectgen: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
