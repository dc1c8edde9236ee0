// Fuzz target for the support server's reply to a log upload, and the form that carries
// the log (the input as the file name and as the content).
#include <cstdint>
#include <string>
#include <string_view>

#include "app/log_upload.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  (void)vxo::app::DecodeUploadReply(input);

  const std::string boundary = "0123456789abcdef0123456789abcdef";
  vxo::app::LogForm form = vxo::app::BuildLogForm(input, input, boundary);
  // The file name stays inside its quotes on its own line, whatever it holds.
  std::string_view body = form.body;
  const std::string_view start = "filename=\"";
  size_t name = body.find(start);
  if (name == std::string_view::npos) __builtin_trap();
  std::string_view rest = body.substr(name + start.size());
  size_t quote = rest.find('"');
  if (quote == std::string_view::npos || !rest.substr(quote).starts_with("\"\r\nContent-Type: ")) __builtin_trap();
  if (rest.substr(0, quote).find_first_of("\r\n") != std::string_view::npos) __builtin_trap();
  if (!body.ends_with("\r\n--" + boundary + "--\r\n")) __builtin_trap();
  return 0;
}
