// The system's Unicode case tables, whatever the user's locale is.
#pragma once

namespace vxo::platform {

// The lower-case form of a character by the system's simple (one-to-one) mapping; the
// character itself when it has none or the tables are not available (ASCII still maps).
char32_t LowerCodePoint(char32_t r);

}  // namespace vxo::platform
