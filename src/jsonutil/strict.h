// Strict JSON reading for the formats people edit by hand (themes, effects): the whole
// text is one value, no member is given twice and every member name is one the format
// knows, so that a misspelt key is reported instead of silently ignored.
// Include only from .cpp files: the JSON library is a heavy header.
#pragma once

#include <initializer_list>
#include <string_view>

#include "base/error.h"
#include "jsonutil/jsonutil.h"

namespace vxo::jsonutil {

// The one JSON value of `text`; syntax errors carry the JSON reader's own text.
[[nodiscard]] Result<Json> ParseStrict(std::string_view text);

// `value` must be an object (null reads as an empty one).
[[nodiscard]] Result<void> ExpectDocument(const Json& value);

// Every member of `object` must be named in `known`, exactly. `where` names the object
// in the error ("seasons[0]"); empty for the document itself.
[[nodiscard]] Result<void> OnlyKnown(const Json& object, std::initializer_list<std::string_view> known,
                                     std::string_view where);

}  // namespace vxo::jsonutil
