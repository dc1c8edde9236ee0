// Standard base64 (RFC 4648 alphabet, with padding).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vxo::base64 {

std::string Encode(std::string_view data);

// The decoded bytes, or nullopt when `text` is not padded standard base64.
// Line feeds and carriage returns are ignored.
std::optional<std::string> Decode(std::string_view text);

}  // namespace vxo::base64
