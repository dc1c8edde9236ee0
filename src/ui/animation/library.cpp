// Loading effects from their folders, once per run.
#include "ui/animation/library.h"

#include <algorithm>

#include "base/ascii.h"
#include "base/fmt.h"
#include "ui/animation/pictures.h"

namespace vxo::ui::animation {
namespace {

bool isPNG(std::string_view name) {
  if (name.size() < 4) return false;
  return ascii::EqualFold(name.substr(name.size() - 4), ".png");
}

}  // namespace

struct Library::State {
  explicit State(assets::FS f) : fsys(std::move(f)) {}

  const assets::FS fsys;
  // Held for a whole load, so that two loads of one effect never both read it.
  std::mutex mu;
  std::map<std::string, EffectPtr, std::less<>> cache;  // successes only
};

Library NewLibrary(assets::FS fsys) { return Library(std::make_shared<Library::State>(std::move(fsys))); }

bool ValidName(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

Result<EffectPtr> Library::Load(std::string_view name) const {
  if (!ValidName(name)) {
    return Fail(Errorf("animation: %q is not a valid effect name (lower-case letters, digits, - and _)", name));
  }
  std::lock_guard lock(state_->mu);
  if (auto it = state_->cache.find(name); it != state_->cache.end()) return it->second;

  const assets::FS& fsys = state_->fsys;
  std::string dir = Sprintf("%s/%s", kRoot, name);
  std::string jsonPath = Sprintf("%s/%s", dir, kConfigFile);
  auto data = fsys.ReadFile(jsonPath);
  if (!data) {
    // A misspelt effect name reads as a missing folder, not as a missing file in it.
    if (Is(data.error(), assets::kNotExist)) return Fail(Errorf("%s: %w", dir, assets::kNotExist));
    return Fail(Errorf("%s: %w", jsonPath, data.error()));
  }
  auto config = ParseConfig(*data);
  if (!config) return Fail(Errorf("%s: %w", jsonPath, config.error()));

  auto entries = fsys.ReadDir(dir);
  if (!entries) return Fail(Errorf("%s: %w", dir, entries.error()));
  std::vector<gfx::RGBA> images;
  for (const assets::FileInfo& entry : *entries) {
    if (entry.isDir || !isPNG(entry.name)) continue;
    std::string path = Sprintf("%s/%s", dir, entry.name);
    auto img = decodeRGBA(fsys, path);
    if (!img) return Fail(Errorf("%s: %w", path, img.error()));
    if (img->Width() % config->FrameCount() != 0) {
      return Fail(
          Errorf("%s: %d px wide, which does not divide into %d frames", path, img->Width(), config->FrameCount()));
    }
    images.push_back(std::move(*img));
  }
  // A flash is a tint and draws no pictures, so it needs none.
  if (images.empty() && !config->IsFlash()) return Fail(Errorf("%s: no .png particle images", dir));

  auto effect = std::make_shared<const Effect>(std::string(name), std::move(*config), std::move(images));
  state_->cache.emplace(std::string(name), effect);
  return effect;
}

}  // namespace vxo::ui::animation
