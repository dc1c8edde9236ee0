// Reading and checking the guard list: strict decoding (every member known, none twice,
// nothing after the document) and the rules a usable list obeys.
#include <algorithm>
#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/fmt.h"
#include "game/fileguard.h"
#include "game/pattern.h"
#include "jsonutil/jsonutil.h"
#include "jsonutil/strict.h"

namespace vxo::game {
namespace {

using jsonutil::Json;

// Member names must be written exactly as known; anything else is a mistake to report.
Result<void> onlyKnown(const Json& object, std::initializer_list<std::string_view> known, std::string_view where) {
  if (!object.is_object()) return {};
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (std::find(known.begin(), known.end(), it.key()) == known.end()) {
      return Fail(Errorf("json: unknown field %q in %s", it.key(), where));
    }
  }
  return {};
}

Result<GuardEntry> decodeEntry(const Json& j, size_t index) {
  constexpr std::string_view where = "files";
  GuardEntry e;
  if (!j.is_object()) return Fail(jsonutil::TypeError(j, where, "", "object"));
  if (auto r = onlyKnown(j, {"pattern"}, Sprintf("files[%d]", index)); !r) return Fail(r);
  if (auto r = jsonutil::ReadString(j, "pattern", e.Pattern, where); !r) return Fail(r);
  return e;
}

Result<GuardList> decode(std::string_view document) {
  auto doc = jsonutil::ParseStrict(document);  // a member named twice would hide the first (a second "files" drops patterns)
  if (!doc) return Fail(doc);
  GuardList list;
  if (auto r = jsonutil::ExpectObject(*doc, "fileguard"); !r) return Fail(r);
  if (auto r = onlyKnown(*doc, {"schema", "help", "files"}, "the list"); !r) return Fail(r);
  if (auto r = jsonutil::ReadInt64(*doc, "schema", list.SchemaVersion, ""); !r) return Fail(r);
  auto help = jsonutil::ReadList(*doc, "help", "", [&](const Json& line) -> Result<void> {
    if (!line.is_string()) return Fail(jsonutil::TypeError(line, "help", "", "string"));
    list.Help.push_back(line.get<std::string>());
    return {};
  });
  if (!help) return Fail(help);
  auto files = jsonutil::ReadList(*doc, "files", "", [&](const Json& item) -> Result<void> {
    auto e = decodeEntry(item, list.Files.size());
    if (!e) return Fail(e);
    list.Files.push_back(std::move(*e));
    return {};
  });
  if (!files) return Fail(files);
  return list;
}

std::string replaceAll(std::string_view s, std::string_view from, std::string_view to) {
  std::string out;
  for (size_t at; (at = s.find(from)) != std::string_view::npos; s.remove_prefix(at + from.size())) {
    out.append(s.substr(0, at)).append(to);
  }
  return out.append(s);
}

}  // namespace

Result<void> GuardList::Validate() const {
  if (SchemaVersion != kGuardListSchema) {
    return Fail(Errorf("fileguard: schema %d is not supported (this launcher reads schema %d)", SchemaVersion,
                       kGuardListSchema));
  }
  if (Files.empty()) {
    return Fail(Error(
        "fileguard: the list is empty; remove the file or disable EnableFileGuard rather than shipping a guard "
        "that protects nothing"));
  }
  std::set<std::string_view> seen;
  for (size_t i = 0; i < Files.size(); ++i) {
    const std::string& pattern = Files[i].Pattern;
    if (pattern.empty()) return Fail(Errorf("fileguard: entry %d has an empty pattern", i));
    // Patterns are compared with published paths, so they must be written the same way.
    auto normal = manifest::NormalizePath(pattern);
    if (!normal) return Fail(Errorf("fileguard: entry %d: %w", i, normal.error()));
    if (*normal != pattern) return Fail(Errorf("fileguard: entry %d: write %q as %q", i, pattern, *normal));
    // "**" is only special as a whole segment; as a glob it is a star like any other.
    if (auto r = globMatch(replaceAll(pattern, "**", "*"), "x"); !r) {
      return Fail(Errorf("fileguard: entry %d: %q is not a valid pattern: %w", i, pattern, r.error()));
    }
    if (!seen.insert(pattern).second) return Fail(Errorf("fileguard: %q is listed twice", pattern));
  }
  return {};
}

Result<GuardList> ParseGuardList(std::string_view document) {
  auto list = decode(document);
  if (!list) return Fail(Errorf("fileguard: %w", list.error()));
  if (auto r = list->Validate(); !r) return Fail(r);
  return list;
}

Result<GuardList> LoadGuardList(const assets::FS& fs) {
  auto document = fs.ReadFile(kGuardListFile);
  if (!document) return Fail(Errorf("fileguard: reading %s: %w", kGuardListFile, document.error()));
  return ParseGuardList(*document);
}

}  // namespace vxo::game
