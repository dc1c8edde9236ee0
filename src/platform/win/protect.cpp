// Data protection for the current user on Windows: the system's own (CryptProtectData),
// bound to the user's logon credentials on this machine, with the caller's entropy as
// the optional entropy. No description, no prompt: a call that would need the user
// fails instead.
#include <windows.h>

#include <dpapi.h>

#include <climits>

#include "base/fmt.h"
#include "platform/protect.h"

namespace vxo::platform {
namespace {

// A blob describing the bytes. An empty range gives an empty blob that still points at
// a byte: Wine refuses to seal data without a pointer, even of length 0.
DATA_BLOB blobOf(std::string_view bytes) {
  static char none = 0;
  DATA_BLOB b{};
  b.cbData = static_cast<DWORD>(bytes.size());
  b.pbData = reinterpret_cast<BYTE*>(bytes.data() ? const_cast<char*>(bytes.data()) : &none);
  return b;
}

// The system's output copied, and its buffer freed.
std::string takeBlob(DATA_BLOB& out) {
  std::string bytes(reinterpret_cast<const char*>(out.pbData), out.cbData);
  if (out.pbData) ::LocalFree(out.pbData);
  out = DATA_BLOB{};
  return bytes;
}

bool tooLarge(std::string_view a, std::string_view b) { return a.size() > INT_MAX || b.size() > INT_MAX; }

}  // namespace

Result<std::string> ProtectForUser(std::string_view data, std::string_view entropy) {
  if (tooLarge(data, entropy)) return Fail(Error("protect: the data is too large"));
  DATA_BLOB in = blobOf(data), extra = blobOf(entropy), out{};
  if (!::CryptProtectData(&in, nullptr, &extra, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
    return Fail(Errorf("protect: %w", WindowsError("CryptProtectData", ::GetLastError())));
  }
  return takeBlob(out);
}

Result<std::string> UnprotectForUser(std::string_view blob, std::string_view entropy) {
  if (tooLarge(blob, entropy)) return Fail(Errorf("protect: a sealed blob of %d bytes is damaged", blob.size()));
  DATA_BLOB in = blobOf(blob), extra = blobOf(entropy), out{};
  if (!::CryptUnprotectData(&in, nullptr, &extra, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
    return Fail(Errorf("protect: %w", WindowsError("CryptUnprotectData", ::GetLastError())));
  }
  return takeBlob(out);
}

}  // namespace vxo::platform
