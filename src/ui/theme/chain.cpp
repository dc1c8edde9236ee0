// Theme information files and the extends chain they form.
#include <set>

#include "base/fmt.h"
#include "jsonutil/strict.h"
#include "ui/theme/theme.h"

namespace vxo::ui::theme {
namespace {

using jsonutil::Json;

// A document without "extends" leaves Extends empty, which later ends the walk in Chain.
Result<Info> decodeInfo(std::string_view data) {
  auto doc = jsonutil::ParseStrict(data);
  if (!doc) return Fail(doc);
  if (auto r = jsonutil::ExpectDocument(*doc); !r) return Fail(r);
  if (auto r = jsonutil::OnlyKnown(*doc, {"extends"}, ""); !r) return Fail(r);
  Info info;
  if (auto r = jsonutil::ReadString(*doc, "extends", info.Extends, ""); !r) return Fail(r);
  return info;
}

// A theme is a folder directly below theme/; a name with a slash would reach into one.
bool isTheme(const assets::FS& fsys, std::string_view name) {
  if (name.find('/') != std::string_view::npos) return false;
  auto info = fsys.Stat(Dir(name));
  return info && info->isDir;
}

// Each name brings its own arrow, so the closing name needs none: a, b and a last a give "a -> b
// -> a".
std::string joinChain(const std::vector<std::string>& chain, std::string_view last) {
  std::string out;
  for (const std::string& name : chain) out += name + " -> ";
  return out + std::string(last);
}

}  // namespace

std::string Dir(std::string_view name) { return "theme/" + std::string(name); }

Result<Info> ParseInfo(std::string_view data) {
  auto info = decodeInfo(data);
  if (!info) return Fail(Errorf("%s: %w", "theme.json", info.error()));
  return info;
}

// Walks from child to parent until a theme names no parent or has no theme.json. A chain that
// fails part way is dropped, not returned short.
Result<std::vector<std::string>> Chain(const assets::FS& fsys, std::string_view name) {
  std::vector<std::string> chain;
  std::set<std::string, std::less<>> visited;
  std::string current(name);
  while (!current.empty()) {
    // Tested before the name is pushed, so the message shows the repeated name only at the end of
    // the loop it closes.
    if (visited.contains(current)) {
      return Fail(Errorf("theme: %q extends itself through %s", current, joinChain(chain, current)));
    }
    visited.insert(current);
    if (!isTheme(fsys, current)) {
      // An empty chain means the name came from the caller; otherwise it came from the theme.json
      // of chain.back(), which the message then names.
      if (chain.empty()) return Fail(Errorf("theme: there is no theme named %q", current));
      return Fail(Errorf("theme: %q extends %q, but there is no such theme", chain.back(), current));
    }
    // Pushed before theme.json is read, so a theme without that file still belongs to the chain.
    chain.push_back(current);
    auto data = fsys.ReadFile(Dir(current) + "/theme.json");
    if (!data) {
      if (Is(data.error(), assets::kNotExist)) break;  // a theme that extends nothing
      return Fail(Errorf("theme: %q: %w", current, data.error()));
    }
    auto info = ParseInfo(*data);
    if (!info) return Fail(Errorf("theme: %q: %w", current, info.error()));
    current = std::move(info->Extends);
  }
  return chain;
}

}  // namespace vxo::ui::theme
