// Strict reading of the layout's JSON: the whole text must be one value, every key of
// an object must be one the format defines, and no key may be given twice. Also the
// readers of the value forms (position, rectangle, colour) with their own messages.
// Internal to the package: it brings in the JSON library.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "jsonutil/jsonutil.h"
#include "ui/layout/layout.h"

namespace vxo::ui::layout {

using jsonutil::Json;

// "a.b" from a place and a key, for error texts ("views.main.elements[2].bounds").
std::string joinPlace(std::string_view where, std::string_view key);

// The value forms. `where` names the place of the value in the document.
[[nodiscard]] Result<Position> readPosition(const Json& value, std::string_view where);
[[nodiscard]] Result<Rect> readRect(const Json& value, std::string_view where);
[[nodiscard]] Result<Color> readColor(const Json& value, std::string_view where);
// The colour text rule alone: blanks trimmed, one "#" dropped, 6 or 8 hex digits.
[[nodiscard]] Result<Color> parseColor(std::string_view text);

// Reads the members of one JSON object into fields, strictly. The first failure is
// kept and every later read is skipped, so a decoder reads all its fields and asks
// Done once. An absent or null member leaves its field as it is.
class Fields {
 public:
  Fields(const Json& value, std::string where, std::initializer_list<std::string_view> known);

  void Int(std::string_view key, int& out);
  void Number(std::string_view key, double& out);
  void Number(std::string_view key, std::optional<double>& out);
  void String(std::string_view key, std::string& out);
  void Bool(std::string_view key, bool& out);
  void Strings(std::string_view key, std::vector<std::string>& out);
  void Rect(std::string_view key, layout::Rect& out);
  void Color(std::string_view key, layout::Color& out);
  void Position(std::string_view key, std::optional<layout::Position>& out);
  // Hands a present member to `read` with its place; its failure becomes the result.
  template <class F>
  void Member(std::string_view key, F&& read) {
    if (const Json* v = get(key)) keep(read(*v, joinPlace(where_, key)));
  }

  [[nodiscard]] Result<void> Done() const { return result_; }

 private:
  const Json* get(std::string_view key) const;  // nullptr when absent, null or failed
  void keep(Result<void> r) {
    if (result_ && !r) result_ = std::move(r);
  }

  const Json& value_;
  std::string where_;
  Result<void> result_;
};

}  // namespace vxo::ui::layout
