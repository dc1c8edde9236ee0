// vxostrel-screens: draws the window's screens from the compiled-in theme and layout
// as PNG files, the same pixels the window shows (text in the compiled-in face).
//
//   vxostrel-screens OUTDIR          every screen, every enabled language, scales 1 and 1.5
//   vxostrel-screens --golden DIR    only the golden set: main-ready and login, en and ru,
//                                    scale 1 (tools/screens/golden, see scripts/update-goldens)
//
// Files are named <screen>-<language>@<scale>x.png:
//   main-loading, main-updating, main-ready, main-launching   the main view in that phase
//   error, confirm                 the message and question panels over the main view
//   login                          the sign-in panel with two saved Quick Login rows
//   quickLogin, profile            the Quick Login editor and the profile name panel
//   error-over-login               the message panel over the sign-in panel
//   christmas                      the main view ready in the Christmas theme, snow falling
//   tooltip                        the repair button's tooltip over the ready main view
//   info                           the information panel after F8 sent the log
//   focus                          the sign-in panel with the keyboard on its button
//   christmas-quickLogin           the Quick Login editor in the Christmas theme, half filled in
// for example main-ready-en@1x.png, login-ru@1.5x.png. The panels show over the main
// view in phase "ready". The output is the same on every run.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "render.h"
#include "ui/gfx/png.h"

namespace {

int usage() {
  std::fprintf(stderr, "usage: vxostrel-screens OUTDIR\n       vxostrel-screens --golden DIR\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  namespace screens = vxo::tools::screens;
  const std::vector<std::string> args(argv + 1, argv + argc);
  bool golden = false;
  fs::path root;
  if (args.size() == 1 && !args[0].starts_with("-")) {
    root = args[0];
  } else if (args.size() == 2 && args[0] == "--golden") {
    golden = true;
    root = args[1];
  } else {
    return usage();
  }

  std::vector<screens::Shot> shots;
  if (golden) {
    shots = screens::GoldenShots();
  } else {
    auto all = screens::AllShots();
    if (!all) {
      std::fprintf(stderr, "vxostrel-screens: %s\n", all.error().Message().c_str());
      return 1;
    }
    shots = std::move(*all);
  }

  std::error_code ec;
  fs::create_directories(root, ec);
  if (ec) {
    std::fprintf(stderr, "vxostrel-screens: cannot create %s: %s\n", root.c_str(), ec.message().c_str());
    return 1;
  }
  for (const auto& shot : shots) {
    const fs::path path = root / screens::FileName(shot);
    auto frame = screens::Render(shot);
    if (!frame) {
      std::fprintf(stderr, "vxostrel-screens: %s: %s\n", path.c_str(), frame.error().Message().c_str());
      return 1;
    }
    auto png = vxo::ui::gfx::EncodePNG(*frame);
    if (!png) {
      std::fprintf(stderr, "vxostrel-screens: %s: %s\n", path.c_str(), png.error().Message().c_str());
      return 1;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(png->data(), static_cast<std::streamsize>(png->size()));
    out.close();
    if (!out) {
      std::fprintf(stderr, "vxostrel-screens: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  std::printf("vxostrel-screens: wrote %zu pictures to %s\n", shots.size(), root.c_str());
  return 0;
}
