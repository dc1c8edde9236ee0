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

// 0 to 65535, in decimal digits only.
Result<int> parsePort(std::string_view text) {
  int port = 0;
  bool ok = !text.empty() && text.size() <= 5;
  for (char c : text) {
    ok = ok && c >= '0' && c <= '9';
    if (ok) port = port * 10 + (c - '0');
  }
  if (!ok || port > 65535) return Fail(Errorf("--port %q is not a port number (0 to 65535; 0: a free one)", text));
  return port;
}

}  // namespace

Result<Options> ParseOptions(const std::vector<std::string>& args) {
  Options o;
  std::string port = "0";
  const std::map<std::string, std::string*> values = {
      {"--root", &o.root},         {"--ca-out", &o.caOut},   {"--accounts", &o.accounts},
      {"--uploads", &o.uploads},   {"--game-ip", &o.gameIP}, {"--download-link", &o.downloadLink},
      {"--port", &port},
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
  auto p = parsePort(port);
  if (!p) return Fail(p);
  o.port = *p;
  if (!fs::is_directory(o.root)) return Fail(Errorf("not a folder: %s", o.root));
  if (o.uploads.empty()) {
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
