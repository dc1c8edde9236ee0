#include "jsonutil/jsonutil.h"

#include <climits>

#include "base/ascii.h"
#include "base/fmt.h"

namespace vxo::jsonutil {
namespace {

// The library's three number representations share one name, since JSON text itself knows just one
// number type.
const char* kindOf(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::object: return "object";
    case Json::value_t::array: return "array";
    case Json::value_t::string: return "string";
    case Json::value_t::boolean: return "bool";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: return "number";
    default: return "value";
  }
}

// Joins the record and the member with a dot, but only when both are given: "doc" and "size" give
// "doc.size", while an empty side leaves the other alone.
std::string fieldName(std::string_view where, std::string_view key) {
  if (where.empty()) return std::string(key);
  if (key.empty()) return std::string(where);
  return std::string(where) + "." + std::string(key);
}

}  // namespace

Result<Json> ParseFirst(std::string_view text) {
  Json result;
  nlohmann::detail::json_sax_dom_parser<Json> sax(result, /*allow_exceptions=*/true);
  try {
    // Not strict: the parser stops after the first complete value.
    Json::sax_parse(text.begin(), text.end(), &sax, nlohmann::detail::input_format_t::json, /*strict=*/false);
  } catch (const Json::exception& e) {
    std::string what = e.what();
    // "[json.exception.parse_error.101] parse error at ..." reads better without the tag.
    if (size_t tag = what.find("] "); what.starts_with("[json.exception.") && tag != std::string::npos) {
      what = what.substr(tag + 2);
    }
    // The reader quotes the token it stopped in, which may be the whole rest of the text.
    return Fail(Error(Excerpt(what)));
  }
  if (sax.is_errored()) return Fail(Error("invalid JSON"));
  return result;
}

// An exact match ends the search at once, even when it is null, so a null "key" hides a filled
// "KEY".
const Json* Member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const Json* folded = nullptr;
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (it.key() == key) return it->is_null() ? nullptr : &*it;
    // Remembered rather than returned, because an exact match may still follow. The library keeps
    // members sorted by name, so looking up "name" among "NAME" and "Name" picks "NAME".
    if (!folded && ascii::EqualFold(it.key(), key)) folded = &*it;
  }
  return folded && !folded->is_null() ? folded : nullptr;
}

Error TypeError(const Json& value, std::string_view where, std::string_view key, std::string_view type) {
  return Errorf("json: cannot unmarshal %s into field %s of type %s", kindOf(value), fieldName(where, key), type);
}

Result<void> ExpectObject(const Json& value, std::string_view where) {
  if (value.is_object() || value.is_null()) return {};
  return Fail(TypeError(value, where, "", "object"));
}

Result<void> ReadString(const Json& object, std::string_view key, std::string& out, std::string_view where) {
  const Json* v = Member(object, key);
  if (!v) return {};
  if (!v->is_string()) return Fail(TypeError(*v, where, key, "string"));
  out = v->get_ref<const std::string&>();
  return {};
}

Result<void> ReadBool(const Json& object, std::string_view key, bool& out, std::string_view where) {
  const Json* v = Member(object, key);
  if (!v) return {};
  if (!v->is_boolean()) return Fail(TypeError(*v, where, key, "bool"));
  out = v->get<bool>();
  return {};
}

Result<void> ReadInt64(const Json& object, std::string_view key, int64_t& out, std::string_view where) {
  const Json* v = Member(object, key);
  if (!v) return {};
  if (v->is_number_unsigned()) {  // before is_number_integer, which is true for both
    uint64_t u = v->get<uint64_t>();
    // The cast below would not preserve a larger value: 9223372036854775807 is accepted and
    // 9223372036854775808 is a type error.
    if (u > static_cast<uint64_t>(INT64_MAX)) return Fail(TypeError(*v, where, key, "int64"));
    out = static_cast<int64_t>(u);
    return {};
  }
  if (v->is_number_integer()) {
    out = v->get<int64_t>();
    return {};
  }
  // Numbers written with a fraction or exponent are stored as floats and end here, even 7.0.
  return Fail(TypeError(*v, where, key, "int64"));
}

// Reads into a wider variable first, so that the range can be checked before `out` is touched. The
// member is looked up here as well because the error must name "int", where ReadInt64 would say
// "int64".
Result<void> ReadInt(const Json& object, std::string_view key, int& out, std::string_view where) {
  const Json* v = Member(object, key);
  if (!v) return {};
  int64_t wide = 0;
  if (auto r = ReadInt64(object, key, wide, where); !r || wide < INT_MIN || wide > INT_MAX) {
    return Fail(TypeError(*v, where, key, "int"));
  }
  out = static_cast<int>(wide);
  return {};
}

Result<void> ReadFloat64(const Json& object, std::string_view key, double& out, std::string_view where) {
  const Json* v = Member(object, key);
  if (!v) return {};
  if (!v->is_number()) return Fail(TypeError(*v, where, key, "float64"));
  // Integers are converted too; beyond 2^53 a double may hold only the nearest value.
  out = v->get<double>();
  return {};
}

Result<void> ReadList(const Json& object, std::string_view key, std::string_view where,
                      const std::function<Result<void>(const Json& element)>& each) {
  const Json* v = Member(object, key);
  if (!v) return {};
  if (!v->is_array()) return Fail(TypeError(*v, where, key, "list"));
  for (const Json& element : *v) {
    // The first failing element ends the walk. Whatever `each` did for earlier elements stays
    // done, so a caller collecting into a list must discard it on error.
    if (auto r = each(element); !r) return r;
  }
  return {};
}

}  // namespace vxo::jsonutil
