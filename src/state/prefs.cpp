#include "state/prefs.h"

#include "state/state.h"

namespace vxo::state {

std::string decodePrefsValue(const Prefs& node, std::string_view name) {
  // "Language" is sought as "/Language", then as "Language"; an empty value under the first does
  // not end the search.
  for (const std::string& key : {encodePrefsName(name), std::string(name)}) {
    if (auto it = node.find(key); it != node.end() && !it->second.empty()) return it->second;
  }
  return "";
}

}  // namespace vxo::state
