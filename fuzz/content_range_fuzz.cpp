// Fuzz target for taking up a partial download: the answer's validator for a later
// If-Range and whether a 206 continues the held bytes. The first line gives the held
// bytes ("<from> <total> <validator>"), each further line one header "name: value".
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/ascii.h"
#include "netclient/fetch.h"

namespace {

int64_t number(std::string_view& text) {
  int64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  text.remove_prefix(static_cast<size_t>(end - text.data()));
  if (!text.empty()) text.remove_prefix(1);
  return ec == std::errc() ? v : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vxo::netclient;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t nl = input.find('\n');
  std::string_view first = input.substr(0, nl);
  input = nl == std::string_view::npos ? std::string_view() : input.substr(nl + 1);

  Resume resume;
  resume.from = number(first);
  resume.total = number(first);
  resume.validator = std::string(first);
  Response r;
  r.status = 206;
  while (!input.empty()) {
    nl = input.find('\n');
    std::string_view line = input.substr(0, nl);
    input = nl == std::string_view::npos ? std::string_view() : input.substr(nl + 1);
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    r.headers.push_back({vxo::ascii::ToLower(line.substr(0, colon)), std::string(vxo::ascii::Trim(line.substr(colon + 1)))});
  }

  const std::string validator = Validator(r);
  if (!validator.empty() && validator != r.HeaderValue("etag") && validator != r.HeaderValue("last-modified")) {
    __builtin_trap();  // the validator is one of the answer's own
  }
  if (PartialContinues(r, resume)) {
    // Only an answer that names the held bytes' end as its first byte continues them.
    auto range = r.HeaderValue("content-range");
    if (!range) __builtin_trap();
    std::string_view rest = vxo::ascii::Trim(*range);
    if (!rest.starts_with("bytes ")) __builtin_trap();
    rest.remove_prefix(6);
    if (number(rest) != resume.from) __builtin_trap();
  }
  return 0;
}
