// The preferences node that the earlier launcher kept per user: on Linux the file
// ~/.java/.userPrefs/<node>/prefs.xml (a <map> of <entry key="..." value="..."/>), on
// Windows the registry key HKCU\Software\JavaSoft\Prefs\<node> (its REG_SZ values). It is
// only read.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "base/error.h"

namespace vxo::state {

using Prefs = std::map<std::string, std::string, std::less<>>;

// Where this deployment's node is: the file's path on Linux, "HKCU\" and the key's path
// on Windows (the node's elements in the registry's escaped form, encodePrefsName).
std::string DefaultPrefsLocation();
// The entries of the node at `location`; a missing file or key is an error of the
// kind FsError::NotFound.
[[nodiscard]] Result<Prefs> ReadPrefs(const std::string& location);
// The value stored under the encoded name (encodePrefsName), else under `name` itself;
// the first that is not empty, else "". Taken as stored, without unescaping.
std::string decodePrefsValue(const Prefs& node, std::string_view name);

}  // namespace vxo::state
