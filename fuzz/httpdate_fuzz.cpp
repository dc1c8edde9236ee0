// Fuzz target for the server's "Date" header in its three forms.
#include <cstdint>
#include <string_view>

#include "netclient/httpdate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto nanos = vxo::netclient::ParseHTTPDate(std::string_view(reinterpret_cast<const char*>(data), size));
  if (nanos && *nanos % 1000000000 != 0) __builtin_trap();  // the forms name whole seconds
  return 0;
}
