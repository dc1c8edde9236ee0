/*
 * Fills an Options from the argument list, then checks it. The loop only stores values; the
 * required options, the served folder and the uploads folder are judged after it, the last once
 * its default has been filled in.
 */
#include "options.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include "base/fmt.h"

namespace vxo::devserver {
namespace {

namespace fs = std::filesystem;

// Compares whole components of the resolved paths: /srv/site-uploads is not inside /srv/site,
// though the text begins alike. A folder counts as inside itself.
bool inside(const fs::path& dir, const fs::path& folder) {
  std::error_code ec;
  const fs::path a = fs::weakly_canonical(dir, ec), b = fs::weakly_canonical(folder, ec);
  auto [end, rest] = std::mismatch(b.begin(), b.end(), a.begin(), a.end());
  return end == b.end();
}

}  // namespace

Result<Options> ParseOptions(const std::vector<std::string>& args) {
  Options o;
  const std::map<std::string, std::string*> values = {
      {"--root", &o.root},         {"--ca-out", &o.caOut},   {"--accounts", &o.accounts},
      {"--uploads", &o.uploads},   {"--game-ip", &o.gameIP}, {"--download-link", &o.downloadLink},
  };
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--help" || args[i] == "-h") {
      o.help = true;
      return o;
    }
    auto it = values.find(args[i]);
    if (it == values.end()) return Fail(Errorf("unknown option %s", args[i]));
    if (i + 1 >= args.size()) return Fail(Errorf("missing value after %s", args[i]));
    *it->second = args[++i];
  }
  if (o.root.empty() || o.caOut.empty()) return Fail("--root and --ca-out are required");
  if (!fs::is_directory(o.root)) return Fail(Errorf("not a folder: %s", o.root));
  if (o.uploads.empty()) {
    // For "." in /srv/site this gives /srv/site/, whose empty last part is dropped below to reach
    // /srv/site-uploads.
    fs::path root = fs::absolute(o.root).lexically_normal();
    if (!root.has_filename()) root = root.parent_path();  // "site/" names the folder "site"
    o.uploads = root.string() + "-uploads";
  }
  if (inside(o.uploads, o.root)) {
    return Fail(Errorf("the uploads folder %s is inside the served folder %s", o.uploads, o.root));
  }
  return o;
}

}  // namespace vxo::devserver
