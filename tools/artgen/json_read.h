// Strict reading of the art sources' JSON: every member known, every type checked,
// errors that name the place ("themes[0].shared[3]") so the art's editor finds it.
// Include only from .cpp files: the JSON library is a heavy header.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "base/error.h"
#include "jsonutil/jsonutil.h"
#include "ui/gfx/image.h"

namespace vxo::artgen::json {

namespace gfx = ui::gfx;

using jsonutil::Json;

// The one JSON value of the text.
[[nodiscard]] Result<Json> Parse(std::string_view text);

[[nodiscard]] Result<void> ExpectObject(const Json& v, std::string_view where);
// Every member of the object must be in `known`.
[[nodiscard]] Result<void> OnlyKnown(const Json& object, std::initializer_list<std::string_view> known,
                                     std::string_view where);

// Readers of one member; absent leaves `out` as it is unless `required`.
[[nodiscard]] Result<void> String(const Json& o, std::string_view key, std::string& out, std::string_view where,
                                  bool required = false);
[[nodiscard]] Result<void> Int(const Json& o, std::string_view key, int& out, std::string_view where,
                               bool required = false);
[[nodiscard]] Result<void> Number(const Json& o, std::string_view key, double& out, std::string_view where);
// [x, y, width, height] with a positive width and height.
[[nodiscard]] Result<gfx::Rect> Rect(const Json& v, std::string_view where);

}  // namespace vxo::artgen::json
