// A published document and its detached signature, written side by side.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "signing_key.h"

namespace vxo::publish {

// Writes `document` to `path` and its signature to `path`.sig. Both are complete in
// temporary files before either name is touched.
[[nodiscard]] Result<void> WriteSignedDocument(const std::string& path, std::string_view document,
                                               const SigningKey& key);

}  // namespace vxo::publish
