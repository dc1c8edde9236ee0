/*
 * Reads JSON values with type checks and reports problems as errors instead of exceptions. A
 * caller runs OnlyKnown or ExpectObject on an object first, then fetches its members one by one;
 * the member readers do not check that they were given an object. The `where` text is passed in by
 * the caller and goes into the messages.
 */
#include "json_read.h"

#include "base/fmt.h"

namespace vxo::artgen::json {

Result<Json> Parse(std::string_view text) {
  // With exceptions off, bad syntax comes back as a discarded value, which has to be caught before
  // use.
  Json v = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (v.is_discarded()) return Fail("not valid JSON");
  return v;
}

Result<void> ExpectObject(const Json& v, std::string_view where) {
  if (!v.is_object()) return Fail(Errorf("%s must be an object", where));
  return {};
}

// Catches a misspelt optional member, which its reader would otherwise take for absent.
Result<void> OnlyKnown(const Json& object, std::initializer_list<std::string_view> known, std::string_view where) {
  if (auto ok = ExpectObject(object, where); !ok) return ok;
  for (const auto& [key, _] : object.items()) {
    bool found = false;
    for (std::string_view k : known) found = found || k == key;
    if (!found) return Fail(Errorf("%s: unknown member %q", where, key));
  }
  return {};
}

Result<void> String(const Json& o, std::string_view key, std::string& out, std::string_view where, bool required) {
  auto it = o.find(key);
  if (it == o.end()) {
    if (required) return Fail(Errorf("%s: %q is required", where, key));
    return {};
  }
  // A member that is present but null is an error here, not an absent one.
  if (!it->is_string()) return Fail(Errorf("%s: %q must be a text", where, key));
  out = it->get<std::string>();
  return {};
}

Result<void> Int(const Json& o, std::string_view key, int& out, std::string_view where, bool required) {
  auto it = o.find(key);
  if (it == o.end()) {
    if (required) return Fail(Errorf("%s: %q is required", where, key));
    return {};
  }
  // Judged by how the number is written: 3 passes, 3.0 does not.
  if (!it->is_number_integer()) return Fail(Errorf("%s: %q must be a whole number", where, key));
  out = it->get<int>();
  return {};
}

Result<void> Number(const Json& o, std::string_view key, double& out, std::string_view where) {
  auto it = o.find(key);
  if (it == o.end()) return {};
  if (!it->is_number()) return Fail(Errorf("%s: %q must be a number", where, key));
  out = it->get<double>();
  return {};
}

Result<gfx::Rect> Rect(const Json& v, std::string_view where) {
  // The length is checked first because the code below indexes up to 3. x and y may be negative.
  if (!v.is_array() || v.size() != 4) return Fail(Errorf("%s must be [x, y, width, height]", where));
  for (const Json& n : v)
    if (!n.is_number_integer()) return Fail(Errorf("%s must hold whole numbers", where));
  const int w = v[2].get<int>(), h = v[3].get<int>();
  if (w <= 0 || h <= 0) return Fail(Errorf("%s needs a positive width and height", where));
  return gfx::Rect::XYWH(v[0].get<int>(), v[1].get<int>(), w, h);
}

}  // namespace vxo::artgen::json
