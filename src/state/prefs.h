// The preferences file that the earlier launcher kept per user
// (~/.java/.userPrefs/<node>/prefs.xml): a <map> of <entry key="..." value="..."/>.
// It is only read.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "base/error.h"

namespace vxo::state {

using Prefs = std::map<std::string, std::string, std::less<>>;

// The entries of a preferences document; a document that is not one is an error.
[[nodiscard]] Result<Prefs> ParsePrefs(std::string_view xml);
// The entries of the file at `path`; a missing file is an error with ENOENT.
[[nodiscard]] Result<Prefs> ReadPrefs(const std::string& path);
// The value stored under the encoded name (encodePrefsName), else under `name` itself;
// the first that is not empty, else "". Taken as stored, without unescaping.
std::string decodePrefsValue(const Prefs& node, std::string_view name);

}  // namespace vxo::state
