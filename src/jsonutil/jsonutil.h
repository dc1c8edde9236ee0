// Lenient reading of JSON documents into records, as the server formats and the
// language files need it: keys matched without regard to letter case, unknown keys
// ignored, null the same as absent, only the first JSON value of the text read.
// Include only from .cpp files: the JSON library is a heavy header.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/error.h"

namespace vxo::jsonutil {

using Json = nlohmann::json;

// The first JSON value of `text`; whatever follows it is ignored.
[[nodiscard]] Result<Json> ParseFirst(std::string_view text);

// The member named `key` (an exact match first, else one that differs only in letter
// case), or nullptr when absent or null.
const Json* Member(const Json& object, std::string_view key);

// `value` must be an object (or null, which reads as an empty object).
[[nodiscard]] Result<void> ExpectObject(const Json& value, std::string_view where);

// Readers of one member; an absent or null member leaves `out` unchanged. `where`
// names the record for the error text ("version_list.versions").
[[nodiscard]] Result<void> ReadString(const Json& object, std::string_view key, std::string& out, std::string_view where);
[[nodiscard]] Result<void> ReadBool(const Json& object, std::string_view key, bool& out, std::string_view where);
[[nodiscard]] Result<void> ReadInt64(const Json& object, std::string_view key, int64_t& out, std::string_view where);
// A whole number that fits an int; a fraction or a larger number is a type error.
[[nodiscard]] Result<void> ReadInt(const Json& object, std::string_view key, int& out, std::string_view where);
// Any JSON number.
[[nodiscard]] Result<void> ReadFloat64(const Json& object, std::string_view key, double& out,
                                       std::string_view where);

// Calls `each` with every element of the list member `key` (nothing when absent or null).
[[nodiscard]] Result<void> ReadList(const Json& object, std::string_view key, std::string_view where,
                                    const std::function<Result<void>(const Json& element)>& each);

// "json: cannot unmarshal <kind> into field <where>.<key> of type <type>"
Error TypeError(const Json& value, std::string_view where, std::string_view key, std::string_view type);

}  // namespace vxo::jsonutil
