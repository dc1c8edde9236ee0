// The theme settings file: the default theme and the seasons, and today's choice.
#include "base/fmt.h"
#include "jsonutil/strict.h"
#include "ui/theme/theme.h"

namespace vxo::ui::theme {
namespace {

using jsonutil::Json;

// The index appears only in the unknown-member message, as in "seasons[0]"; type errors name the
// list alone.
Result<Season> decodeSeason(const Json& j, size_t index) {
  if (!j.is_object()) return Fail(jsonutil::TypeError(j, "seasons", "", "object"));
  if (auto r = jsonutil::OnlyKnown(j, {"theme", "from", "to"}, Sprintf("seasons[%d]", index)); !r) {
    return Fail(r);
  }
  Season s;
  // An absent member leaves its text empty here and is reported by Settings::Validate.
  for (auto [key, out] : {std::pair{"theme", &s.Theme}, {"from", &s.From}, {"to", &s.To}}) {
    if (auto r = jsonutil::ReadString(j, key, *out, "seasons"); !r) return Fail(r);
  }
  return s;
}

Result<Settings> decode(std::string_view data) {
  auto doc = jsonutil::ParseStrict(data);
  if (!doc) return Fail(doc);
  if (auto r = jsonutil::ExpectDocument(*doc); !r) return Fail(r);
  if (auto r = jsonutil::OnlyKnown(*doc, {"theme", "seasons"}, ""); !r) return Fail(r);
  Settings s;
  if (auto r = jsonutil::ReadString(*doc, "theme", s.Theme, ""); !r) return Fail(r);
  auto seasons = jsonutil::ReadList(*doc, "seasons", "", [&](const Json& item) -> Result<void> {
    // Earlier items have all been pushed by now, so the size is this item's zero-based index.
    auto season = decodeSeason(item, s.Seasons.size());
    if (!season) return Fail(season);
    s.Seasons.push_back(std::move(*season));
    return {};
  });
  if (!seasons) return Fail(seasons);
  return s;
}

}  // namespace

Result<void> Settings::Validate() const {
  if (Theme.empty()) return Fail(Error("settings: no theme is named; \"theme\" is the one worn outside every season"));
  for (const Season& s : Seasons) {
    if (s.Theme.empty()) return Fail(Error("settings: a season has no theme"));
    DateRange range = s.Range();
    // DateRange::Validate accepts two empty dates, so a season without dates has to be refused
    // before it is called.
    if (range.IsZero()) return Fail(Errorf("settings: season %q: from and to are required", s.Theme));
    if (auto r = range.Validate(); !r) return Fail(Errorf("settings: season %q: %w", s.Theme, r.error()));
  }
  return {};
}

// List order decides between overlapping seasons. A range that does not parse holds no day, so in
// unvalidated settings such a season is passed over.
std::string Settings::ThemeFor(int month, int day) const {
  for (const Season& s : Seasons) {
    if (s.Range().Contains(month, day)) return s.Theme;
  }
  return Theme;
}

// Only decoding errors get the prefix here; the messages of Validate already begin with "settings:
// ".
Result<Settings> ParseSettings(std::string_view data) {
  auto settings = decode(data);
  if (!settings) return Fail(Errorf("settings: %w", settings.error()));
  if (auto r = settings->Validate(); !r) return Fail(r);
  return settings;
}

Result<Settings> LoadSettings(const assets::FS& fsys) {
  auto data = fsys.ReadFile(kSettingsFile);
  // Wrapping with %w keeps the cause, so a caller can still tell a file that does not exist from
  // other failures.
  if (!data) return Fail(Errorf("%s: %w", kSettingsFile, data.error()));
  auto settings = ParseSettings(*data);
  if (!settings) return Fail(Errorf("%s: %w", kSettingsFile, settings.error()));
  return settings;
}

}  // namespace vxo::ui::theme
