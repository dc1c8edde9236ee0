// Strict JSON reading for the layout document, and the readers of its value forms.
#include "ui/layout/read.h"

#include <algorithm>
#include <climits>

#include "base/ascii.h"
#include "base/fmt.h"
#include "base/hex.h"

namespace vxo::ui::layout {
namespace {

// Only the object itself is checked; nested objects are checked by their own readers.
Result<void> onlyKnown(const Json& object, std::initializer_list<std::string_view> known, std::string_view where) {
  // An explicit iterator is used because the key is read from it; a range-for over the JSON would
  // hand out only the values. The first unknown key in iteration order is the one reported.
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (std::find(known.begin(), known.end(), it.key()) == known.end()) {
      return Fail(Errorf("json: unknown field %q in %s", it.key(), where));
    }
  }
  return {};
}

// The type test has to come before onlyKnown, which asks each iterator for its key, and only
// objects have keys.
Result<void> expectObject(const Json& value, std::initializer_list<std::string_view> known, std::string_view where) {
  if (!value.is_object()) return Fail(jsonutil::TypeError(value, where, "", "object"));
  return onlyKnown(value, known, where);
}

// A whole number that fits an int: JSON integers only, as 1.0 or 1e2 are not written
// as whole numbers.
std::optional<int> wholeNumber(const Json& v) {
  // Unsigned is tested first because is_number_integer is true for unsigned values too. Read as
  // int64_t, 18446744073709551615 would turn into -1 and pass the range check below.
  if (v.is_number_unsigned()) {
    uint64_t u = v.get<uint64_t>();
    if (u > static_cast<uint64_t>(INT_MAX)) return std::nullopt;
    return static_cast<int>(u);
  }
  if (v.is_number_integer()) {
    int64_t i = v.get<int64_t>();
    if (i < INT_MIN || i > INT_MAX) return std::nullopt;
    return static_cast<int>(i);
  }
  // Fractions, exponents, strings and booleans all end here; callers turn the empty result into
  // their own type error.
  return std::nullopt;
}

// An explicit null is folded into "absent" here, so all readers treat the two alike. The pointer
// refers into `object` and is good only while that object lives unchanged.
const Json* member(const Json& object, std::string_view key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return nullptr;
  return &*it;
}

bool isHexDigit(char c) { return HexDigit(c) >= 0; }

// Needs two characters already checked with isHexDigit, as it tests nothing itself. "80" gives 8 *
// 16 + 0 = 128.
uint8_t hexByte(std::string_view two) { return static_cast<uint8_t>(HexDigit(two[0]) * 16 + HexDigit(two[1])); }

}  // namespace


// At the top of the document `where` is empty, and the key then stands alone without a leading
// dot.
std::string joinPlace(std::string_view where, std::string_view key) {
  if (where.empty()) return std::string(key);
  return std::string(where) + "." + std::string(key);
}

Result<Position> readPosition(const Json& value, std::string_view where) {
  if (auto r = expectObject(value, {"x", "y"}, where); !r) return Fail(Errorf("position: %w", r.error()));
  Position p;
  const Json* x = member(value, "x");
  const Json* y = member(value, "y");
  // The type of y is checked before the test for missing members, so {"y": "a"} is reported as a
  // wrong type and not as a missing x.
  if (y) {
    auto n = wholeNumber(*y);
    if (!n) return Fail(Errorf("position: %w", jsonutil::TypeError(*y, where, "y", "int")));
    p.Y = *n;
  }
  if (!x || !y) return Fail(Error("a position needs both x and y"));
  // A string x can only be "center": it sets Centered and leaves X at its default. y is still
  // required in that case.
  if (x->is_string()) {
    const std::string& text = x->get_ref<const std::string&>();
    if (text != "center") return Fail(Errorf("a position's x may be a number or \"center\", got %q", text));
    p.Centered = true;
  } else if (auto n = wholeNumber(*x)) {
    p.X = *n;
  } else {
    return Fail(Error("a position's x must be a number or \"center\""));
  }
  return p;
}

Result<Rect> readRect(const Json& value, std::string_view where) {
  static constexpr std::string_view kKeys[] = {"x", "y", "width", "height"};
  if (auto r = expectObject(value, {"x", "y", "width", "height"}, where); !r) {
    return Fail(Errorf("bounds: %w", r.error()));
  }
  Rect rect;
  // Runs parallel to kKeys: entry i receives the member named by kKeys[i], so both arrays must
  // keep the same order.
  int* fields[] = {&rect.X, &rect.Y, &rect.W, &rect.H};
  std::string_view missing;
  for (size_t i = 0; i < 4; ++i) {
    const Json* v = member(value, kKeys[i]);
    // The first missing name is remembered and the loop goes on, so a wrong type in a later member
    // wins. {"x": 1, "height": "a"} reports height; {"x": 1} reports y.
    if (!v) {
      if (missing.empty()) missing = kKeys[i];
      continue;
    }
    auto n = wholeNumber(*v);
    if (!n) return Fail(Errorf("bounds: %w", jsonutil::TypeError(*v, where, kKeys[i], "int")));
    *fields[i] = *n;
  }
  if (!missing.empty()) return Fail(Errorf("bounds need x, y, width and height, and %q is missing", missing));
  // Tells a rectangle that was given from one never read, even when all four numbers are 0.
  // Negative values and sizes pass here, as only the form is checked.
  rect.set = true;
  return rect;
}

Result<Color> parseColor(std::string_view text) {
  text = ascii::Trim(text);
  // Only one "#" is dropped, so "##112233" is left with seven characters and fails the length
  // test. The error texts quote what remains after trimming.
  if (text.starts_with('#')) text.remove_prefix(1);
  if (text.size() != 6 && text.size() != 8) {
    return Fail(Errorf("a colour must be #RRGGBB or #RRGGBBAA, got %q", text));
  }
  // Must come before hexByte, which would compute a meaningless byte from a character that is no
  // hex digit.
  if (!std::all_of(text.begin(), text.end(), isHexDigit)) {
    return Fail(Errorf("a colour must be hexadecimal, got %q", text));
  }
  Color c;
  // Six digits mean fully opaque: "#FF8000" becomes 255, 128, 0, 255. The last pair is read only
  // when the length is 8.
  c.RGBA = {hexByte(text.substr(0, 2)), hexByte(text.substr(2, 2)), hexByte(text.substr(4, 2)),
            text.size() == 8 ? hexByte(text.substr(6, 2)) : uint8_t{0xff}};
  c.set = true;
  return c;
}

Result<Color> readColor(const Json& value, std::string_view where) {
  if (!value.is_string()) return Fail(jsonutil::TypeError(value, where, "", "string"));
  return parseColor(value.get_ref<const std::string&>());
}

// Keeps a reference to `value`, so the JSON must outlive this object. An empty `where` marks the
// document root, which has its own message for a value that is no object. The body uses where_,
// since the parameter has been moved from.
Fields::Fields(const Json& value, std::string where, std::initializer_list<std::string_view> known)
    : value_(value), where_(std::move(where)) {
  if (where_.empty() && !value_.is_object()) {
    keep(Fail(Errorf("json: cannot unmarshal %s into the layout, which must be an object", value_.type_name())));
    return;
  }
  // "the layout" is used only for this message. where_ itself stays empty at the root, so nested
  // places begin with their key.
  keep(expectObject(value_, known, where_.empty() ? "the layout" : where_));
}

// Returning nullptr after a failure is what makes every later read a no-op: the readers see the
// member as absent.
const Json* Fields::get(std::string_view key) const {
  if (!result_) return nullptr;
  return member(value_, key);
}

void Fields::Int(std::string_view key, int& out) {
  const Json* v = get(key);
  if (!v) return;
  if (auto n = wholeNumber(*v)) {
    out = *n;
  } else {
    keep(Fail(jsonutil::TypeError(*v, where_, key, "int")));
  }
}

void Fields::Number(std::string_view key, double& out) {
  const Json* v = get(key);
  if (!v) return;
  if (v->is_number()) {
    out = v->get<double>();
  } else {
    keep(Fail(jsonutil::TypeError(*v, where_, key, "number")));
  }
}

// Presence is tested first so that an absent member leaves the optional untouched. The local
// double then selects the plain overload, and the final result_ test keeps its 0 from being stored
// after a type error.
void Fields::Number(std::string_view key, std::optional<double>& out) {
  if (!get(key)) return;
  double n = 0;
  Number(key, n);
  if (result_) out = n;  // present: even 0 counts
}

void Fields::String(std::string_view key, std::string& out) {
  const Json* v = get(key);
  if (!v) return;
  if (v->is_string()) {
    out = v->get<std::string>();
  } else {
    keep(Fail(jsonutil::TypeError(*v, where_, key, "string")));
  }
}

void Fields::Bool(std::string_view key, bool& out) {
  const Json* v = get(key);
  if (!v) return;
  if (v->is_boolean()) {
    out = v->get<bool>();
  } else {
    keep(Fail(jsonutil::TypeError(*v, where_, key, "bool")));
  }
}

// The list is built aside and moved in at the end, so a bad item leaves `out` as it was. A present
// but empty list does replace the earlier content. A null item is an error, unlike a null member.
void Fields::Strings(std::string_view key, std::vector<std::string>& out) {
  const Json* v = get(key);
  if (!v) return;
  if (!v->is_array()) return keep(Fail(jsonutil::TypeError(*v, where_, key, "list")));
  std::vector<std::string> list;
  for (const Json& item : *v) {
    if (!item.is_string()) return keep(Fail(jsonutil::TypeError(item, where_, key, "string")));
    list.push_back(item.get<std::string>());
  }
  out = std::move(list);
}

// The type is written layout::Rect because inside the class the plain name means this method.
// Member calls the lambda before it returns, so capturing by reference is fine, and `out` is
// assigned only on success.
void Fields::Rect(std::string_view key, layout::Rect& out) {
  Member(key, [&](const Json& v, const std::string& place) -> Result<void> {
    auto r = readRect(v, place);
    if (!r) return Fail(r);
    out = *r;
    return {};
  });
}

void Fields::Color(std::string_view key, layout::Color& out) {
  Member(key, [&](const Json& v, const std::string& place) -> Result<void> {
    auto c = readColor(v, place);
    if (!c) return Fail(c);
    out = *c;
    return {};
  });
}

void Fields::Position(std::string_view key, std::optional<layout::Position>& out) {
  Member(key, [&](const Json& v, const std::string& place) -> Result<void> {
    auto p = readPosition(v, place);
    if (!p) return Fail(p);
    out = *p;
    return {};
  });
}

}  // namespace vxo::ui::layout
