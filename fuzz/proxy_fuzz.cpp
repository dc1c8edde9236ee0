// Fuzz target for the desktop's proxy settings as the launcher reads them: the proxy
// list and the bypass list, and the proxy chosen for an address. The input's first line
// is the proxy list, the second the bypass list, the third the address.
#include <cstdint>
#include <string>
#include <string_view>

#include "netclient/proxy.h"

namespace {

std::string_view line(std::string_view& input) {
  size_t nl = input.find('\n');
  std::string_view out = input.substr(0, nl);
  input = nl == std::string_view::npos ? std::string_view() : input.substr(nl + 1);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vxo::netclient;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string_view proxies = line(input), bypass = line(input), url = input;

  SystemProxy system;
  system.Proxies = parseProxyList(proxies);
  for (const auto& [key, address] : system.Proxies) {
    if (key != "" && key != "http" && key != "https") __builtin_trap();  // other schemes are ignored
    if (address.find("://") == std::string::npos) __builtin_trap();
    (void)hostPort(address);
  }
  system.Bypass = splitProxyList(bypass);
  for (const std::string& item : system.Bypass) {
    if (item.empty() || item.find_first_of("\t ;\n") != std::string::npos) __builtin_trap();
  }
  (void)system.Describe();
  if (auto parts = SplitURL(url)) (void)system.bypasses(parts->host);
  (void)system.bypasses(url);

  // A direct connection, the environment's proxy or one of the desktop's.
  std::string chosen = ChooseProxy(system, url);
  bool known = chosen.empty() || chosen == environmentProxy(url).value_or("");
  for (const auto& [key, address] : system.Proxies) known = known || chosen == address;
  if (!known) __builtin_trap();
  return 0;
}
