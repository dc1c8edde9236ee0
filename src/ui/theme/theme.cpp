// The worn theme: image lookup along the extends chain with a per-value cache.
#include "ui/theme/theme.h"

#include <map>
#include <mutex>

#include "base/fmt.h"
#include "ui/gfx/png.h"

namespace vxo::ui::theme {

const Error kNoImage("theme: no such image");

struct Theme::Cache {
  // Held for the whole search, decoding included: two requests for one name decode it
  // once, and the second finds it here.
  std::mutex mu;
  std::map<std::string, ImagePtr, std::less<>> loaded;  // successes only
};

Theme::Theme(assets::FS fsys, std::shared_ptr<const std::vector<std::string>> chain, std::string lang,
             Decoder decode)
    : fsys_(std::move(fsys)),
      chain_(std::move(chain)),
      lang_(std::move(lang)),
      decode_(std::move(decode)),
      cache_(std::make_shared<Cache>()) {}

Result<Theme> New(const assets::FS& fsys, std::string_view name, std::string_view lang, Theme::Decoder decode) {
  // A theme value always names a theme; an empty name resolves to no chain at all.
  if (name.empty()) return Fail(Errorf("theme: there is no theme named %q", name));
  auto chain = Chain(fsys, name);
  if (!chain) return Fail(chain);
  if (!decode) decode = gfx::DecodePNG;
  return Theme(fsys, std::make_shared<const std::vector<std::string>>(std::move(*chain)), std::string(lang),
               std::move(decode));
}

Theme Theme::ForLanguage(std::string_view lang) const { return Theme(fsys_, chain_, std::string(lang), decode_); }

Result<Theme::ImagePtr> Theme::Image(std::string_view name) const {
  std::lock_guard lock(cache_->mu);
  if (auto it = cache_->loaded.find(name); it != cache_->loaded.end()) return it->second;

  // A child theme's shared art wins over its parent's language art.
  std::vector<std::string> candidates;
  candidates.reserve(chain_->size() * 2);
  for (const std::string& theme : *chain_) {
    candidates.push_back(Sprintf("%s/%s/%s.png", Dir(theme), lang_, name));
    candidates.push_back(Sprintf("%s/shared/%s.png", Dir(theme), name));
  }
  for (const std::string& path : candidates) {
    auto data = fsys_.ReadFile(path);
    if (!data) {
      if (Is(data.error(), assets::kNotExist)) continue;
      return Fail(Errorf("theme: loading %q: %w", path, data.error()));
    }
    // A damaged file is the theme's mistake: report it rather than show other art.
    auto img = decode_(*data);
    if (!img) return Fail(Errorf("theme: loading %q: %w", path, img.error()));
    // Art is drawn from its top-left corner; shifting the bounds moves no pixel.
    img->Bounds = gfx::Rect::XYWH(0, 0, img->Width(), img->Height());
    auto shared = std::make_shared<const gfx::RGBA>(std::move(*img));
    cache_->loaded.emplace(std::string(name), shared);
    return shared;
  }

  std::string looked;
  for (const std::string& path : candidates) looked += (looked.empty() ? "" : ", ") + path;
  return Fail(Error::Wrap(Errorf("theme: no image named %q for theme %q and language %q; looked for %s", name, Name(),
                                 lang_, looked)
                             .Message(),
                         kNoImage));
}

}  // namespace vxo::ui::theme
