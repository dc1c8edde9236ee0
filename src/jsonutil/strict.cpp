#include "jsonutil/strict.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/fmt.h"

namespace vxo::jsonutil {

Result<Json> ParseStrict(std::string_view text) {
  std::vector<std::set<std::string>> open;  // member names of each object being read
  std::optional<std::string> twice;
  // A member named twice would silently hide the first one; report it instead.
  auto watch = [&](int, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start: open.emplace_back(); break;
      case Json::parse_event_t::object_end: open.pop_back(); break;
      case Json::parse_event_t::key:
        if (!open.back().insert(parsed.get<std::string>()).second && !twice) twice = parsed.get<std::string>();
        break;
      default: break;
    }
    return true;
  };
  Json doc;
  try {
    doc = Json::parse(text, watch);
  } catch (const Json::exception& e) {
    std::string what = e.what();
    // "[json.exception.parse_error.101] parse error at ..." reads better without the tag.
    if (size_t tag = what.find("] "); what.starts_with("[json.exception.") && tag != std::string::npos) {
      what = what.substr(tag + 2);
    }
    // The reader quotes the token it stopped in, which may be the whole rest of the text.
    return Fail(Error(Excerpt(what)));
  }
  if (twice) return Fail(Errorf("json: field %q is given twice", *twice));
  return doc;
}

Result<void> ExpectDocument(const Json& value) {
  if (value.is_object() || value.is_null()) return {};
  return Fail(Errorf("json: the document must be an object, not %s", value.type_name()));
}

// Names are compared with their letter case, unlike in Member: "Name" is refused when `known`
// holds "name". A value that is not an object passes, as it has no members to check; its type has
// to be checked separately.
Result<void> OnlyKnown(const Json& object, std::initializer_list<std::string_view> known, std::string_view where) {
  if (!object.is_object()) return {};
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (std::find(known.begin(), known.end(), it.key()) != known.end()) continue;
    if (where.empty()) return Fail(Errorf("json: unknown field %q", it.key()));
    return Fail(Errorf("json: unknown field %q in %s", it.key(), where));
  }
  return {};
}

}  // namespace vxo::jsonutil
