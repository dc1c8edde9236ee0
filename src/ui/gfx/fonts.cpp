// Font sets: resolving a layout font's file list, the per-size face cache and the
// process-wide default set.
#include "ui/gfx/fonts.h"

#include "ui/gfx/face.h"
#include "ui/gfx/system_fonts.h"

namespace vxo::ui::gfx {
namespace {

// Only bare file names are looked for: a layout must not reach into other folders.
bool isBareName(const std::string& name) { return !name.empty() && name.find_first_of("/\\:") == std::string::npos; }

// Null when the compiled-in bytes do not parse; the static keeps that result too, so parsing is
// not tried again.
std::shared_ptr<const FontFile> embeddedFile() {
  // Parsed once per process: the bytes are compiled in, and every set keeps a copy.
  static const std::shared_ptr<const FontFile> file = [] {
    auto parsed = FontFile::Parse(std::string(embeddedFace()));
    return parsed ? *parsed : nullptr;
  }();
  return file;
}

}  // namespace

FontSet::FontSet() : name_("no font") {}

FontSet::FontSet(std::shared_ptr<const FontFile> source, std::shared_ptr<const FontFile> fallback, std::string name)
    : source_(std::move(source)), fallback_(std::move(fallback)), name_(std::move(name)) {}

FontSet::~FontSet() = default;

std::shared_ptr<const FontFace> FontSet::Face(double points) const {
  int em = emFor(points);
  // Held across lookup and creation, so two threads asking for the same em get one face instead of
  // making two.
  std::lock_guard lock(mu_);
  auto& face = faces_[em];
  if (!face) face = newFace(source_, fallback_, em);
  return face;
}

std::shared_ptr<const FontSet> NewFontSetFrom(const FontLookup& lookup, const std::vector<std::string>& files) {
  std::shared_ptr<const FontFile> fallback = embeddedFile();
  // If no listed file loads, the compiled-in face ends up as both source and fallback.
  std::shared_ptr<const FontFile> source = fallback;
  std::string name = fallback ? fallback->FaceName() + " (embedded)" : "no font";
  for (const std::string& file : files) {
    if (!isBareName(file)) continue;
    if (lookup) {
      if (std::optional<std::string> bytes = lookup(file)) {
        // Bytes that do not parse are not final: the search goes on with system fonts of the same
        // name, then with the next name.
        if (auto parsed = FontFile::Parse(std::move(*bytes))) {
          return std::make_shared<const FontSet>(*parsed, fallback, file + " (shipped with the client)");
        }
      }
    }
    // Runs before the next name is tried, so list order outranks origin: with {"a.ttf", "b.ttf"},
    // a system a.ttf wins over a shipped b.ttf.
    for (const std::string& path : findSystemFonts(file)) {
      auto bytes = readSystemFont(path);
      if (!bytes) continue;
      if (auto parsed = FontFile::Parse(std::move(*bytes)))
        return std::make_shared<const FontSet>(*parsed, fallback, path);
    }
  }
  return std::make_shared<const FontSet>(source, fallback, std::move(name));
}

std::shared_ptr<const FontSet> NewFontSet(const std::vector<std::string>& files) { return NewFontSetFrom({}, files); }

namespace {

struct DefaultSet {
  std::mutex mu;
  std::shared_ptr<const FontSet> set;
};

DefaultSet& defaultSet() {
  static DefaultSet d;
  return d;
}

}  // namespace

std::shared_ptr<const FontSet> DefaultFonts() {
  DefaultSet& d = defaultSet();
  std::lock_guard lock(d.mu);
  // Made under the lock so that concurrent first callers share one set; the others wait while the
  // system fonts are searched.
  if (!d.set) d.set = NewFontSet({"segoeuib.ttf", "seguisb.ttf", "segoeui.ttf", "arialbd.ttf"});
  return d.set;
}

void ReleaseSystemFonts() { releaseSystemFonts(); }

// Whoever already holds the old set keeps it alive through its shared_ptr; only later DefaultFonts
// calls return the new one. Called before the first DefaultFonts, it spares the system font
// search.
void SetDefaultFonts(std::shared_ptr<const FontSet> set) {
  if (!set) return;
  DefaultSet& d = defaultSet();
  std::lock_guard lock(d.mu);
  d.set = std::move(set);
}

}  // namespace vxo::ui::gfx
