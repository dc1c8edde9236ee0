// The Quick Login key in the launcher state, protected for the current user.
#include "platform/protect.h"
#include "quicklogin/quicklogin.h"
#include "state/state.h"

namespace vxo::quicklogin {
namespace {

// The 32 bytes mixed into the key's protection, a deployment setting: a launcher reads
// the keys of another build only when both were built with the same value.
constexpr unsigned char kEntropy[] = {VXOSTREL_QUICKLOGIN_ENTROPY_BYTES};
static_assert(sizeof kEntropy == 32, "VXOSTREL_QUICKLOGIN_ENTROPY must be 64 hexadecimal digits");
const std::string_view entropy(reinterpret_cast<const char*>(kEntropy), sizeof kEntropy);

}  // namespace

Result<std::string> RegistryKeys::LoadKey() {
  std::string protectedKey = st_.QuickLoginKey();
  if (protectedKey.empty()) return std::string();
  return platform::UnprotectForUser(protectedKey, entropy);
}

Result<void> RegistryKeys::SaveKey(std::string_view key) {
  auto protectedKey = platform::ProtectForUser(key, entropy);
  if (!protectedKey) return Fail(protectedKey);
  return st_.SetQuickLoginKey(*protectedKey);
}

}  // namespace vxo::quicklogin
