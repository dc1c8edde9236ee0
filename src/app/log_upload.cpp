#include "app/log_upload.h"

#include <charconv>
#include <random>

#include "base/fmt.h"
#include "jsonutil/jsonutil.h"

namespace vxo::app {

namespace {

// A file name as a quoted form value: the quote and line breaks cannot end it early.
std::string quotedName(std::string_view name) {
  // Each break character becomes one space, so a"b followed by CR LF and X gives a%22b, two spaces
  // and X.
  std::string out;
  for (char c : name) {
    if (c == '"') {
      out += "%22";
    } else if (c == '\r' || c == '\n') {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

LogForm BuildLogForm(std::string_view fileName, std::string_view content, std::string_view boundary) {
  LogForm f;
  f.contentType = "multipart/form-data; boundary=" + std::string(boundary);
  f.body.reserve(content.size() + 256);
  f.body += "--" + std::string(boundary) + "\r\n";
  f.body += "Content-Disposition: form-data; name=\"logfile\"; filename=\"" + quotedName(fileName) + "\"\r\n";
  f.body += "Content-Type: application/octet-stream\r\n\r\n";
  f.body += content;
  // The leading CR LF belongs to the delimiter, not to the content. The content is not searched
  // for the boundary, so the caller must pass one that does not occur in it.
  f.body += "\r\n--" + std::string(boundary) + "--\r\n";
  return f;
}

std::string RandomBoundary() {
  std::random_device rd;
  std::string out;
  // Zero padding keeps each 32-bit value at eight digits: 31 gives 0000001f.
  for (int i = 0; i < 4; ++i) out += Sprintf("%08x", static_cast<unsigned>(rd()));
  return out;
}

Result<int64_t> DecodeUploadReply(std::string_view body) {
  std::string status, id, message;
  auto decoded = [&]() -> Result<void> {
    auto doc = jsonutil::ParseFirst(body);
    if (!doc) return Fail(doc);
    if (auto r = jsonutil::ExpectObject(*doc, "reply"); !r) return r;
    if (auto r = jsonutil::ReadString(*doc, "status", status, "reply"); !r) return r;
    if (auto r = jsonutil::ReadString(*doc, "unique_id", id, "reply"); !r) return r;
    return jsonutil::ReadString(*doc, "message", message, "reply");
  }();
  if (!decoded) return Fail(Errorf("the server's reply could not be read: %w", decoded.error()));
  if (status != "success") return Fail(Errorf("the server rejected the log: %s", Excerpt(message)));
  int64_t n = 0;
  const auto [end, ec] = std::from_chars(id.data(), id.data() + id.size(), n);
  if (id.empty() || id.front() < '0' || id.front() > '9' || ec != std::errc() || end != id.data() + id.size()) {
    return Fail(Errorf("the server returned an unusable reference %q", Excerpt(id)));
  }
  return n;
}

}  // namespace vxo::app
