// The profiles' rules and their JSON form.
#include "base/utf8.h"
#include "jsonutil/jsonutil.h"
#include "quicklogin/profile.h"
#include "quicklogin/profile_json.h"

namespace vxo::quicklogin {

const Error kUnreadable("quicklogin: the file cannot be read with this key");

// A slot is known only by its position, so an empty one is written as null to keep those after it
// in place.
std::string encodeList(const List& list) {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const auto& slot : list) {
    if (!slot) {
      out.push_back(nullptr);
      continue;
    }
    out.push_back({{"name", slot->Name}, {"account", slot->Account}, {"password", slot->Password}, {"icon", slot->Icon}});
  }
  // Text that is not valid UTF-8 is stored with replacement characters rather than refused.
  return out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// One bad entry fails the whole list; no partial result is returned.
Result<List> decodeList(std::string_view text) {
  auto doc = jsonutil::ParseFirst(text);
  if (!doc || !doc->is_array()) return Fail(kUnreadable);
  List list;
  // A shorter array leaves the remaining slots empty, and entries past kSlots are ignored without
  // being checked.
  for (size_t i = 0; i < kSlots && i < doc->size(); ++i) {
    const jsonutil::Json& e = (*doc)[i];
    if (e.is_null()) continue;
    if (!e.is_object()) return Fail(kUnreadable);
    Profile p;
    for (auto [key, field] : {std::pair{"name", &p.Name}, {"account", &p.Account}, {"password", &p.Password},
                              {"icon", &p.Icon}}) {
      if (!jsonutil::ReadString(e, key, *field, "Profile")) return Fail(kUnreadable);
    }
    // Only the icon's value is checked here; the length limits of ValidName and ValidCredential
    // are not applied to stored profiles.
    if (!Valid(p.Icon)) return Fail(kUnreadable);
    list[i] = std::move(p);
  }
  return list;
}

// The match is exact, so "Tank" or an empty icon is refused.
bool Valid(std::string_view icon) {
  return icon == "dmg" || icon == "heal" || icon == "tank" || icon == "trader" || icon == "buff";
}

bool ValidCredential(std::string_view text) {
  // Both limits are inclusive: 6 and 15 pass, 5 and 16 do not.
  size_t n = utf8::RuneCount(text);
  return n >= 6 && n <= 15;
}

bool ValidName(std::string_view text) {
  size_t n = utf8::RuneCount(text);
  return n >= 1 && n <= 16;
}

}  // namespace vxo::quicklogin
