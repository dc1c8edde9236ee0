// Internal to the windowed launcher: the log upload's request body and the reading of
// the support server's reply.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace vxo::app {

struct LogForm {
  std::string contentType;  // "multipart/form-data; boundary=..."
  std::string body;
};

// A multipart form with one file part: the field "logfile" holding `content` under the
// file name `fileName`, separated by `boundary`.
LogForm BuildLogForm(std::string_view fileName, std::string_view content, std::string_view boundary);

// A boundary of 32 random hexadecimal digits.
std::string RandomBoundary();

// The reference number from the server's reply: {"status": "success", "unique_id":
// "<decimal digits>"}; any other status is a rejection with the reply's "message".
[[nodiscard]] Result<int64_t> DecodeUploadReply(std::string_view body);

}  // namespace vxo::app
