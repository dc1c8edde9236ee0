// Internal to the windowed launcher: the log upload's request body and the reading of
// the support server's reply.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/context.h"
#include "base/error.h"

namespace vxo::netclient {
class Client;
}

namespace vxo::app {

// The most reply bytes read (after content decoding); a longer reply fails at once.
inline constexpr int64_t kMaxUploadReplyBytes = 64 << 10;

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
// The reply's texts are quoted in a few hundred bytes at most.
[[nodiscard]] Result<int64_t> DecodeUploadReply(std::string_view body);

// Posts `content` as the form of BuildLogForm to `endpoint` and decodes the reply.
[[nodiscard]] Result<int64_t> PostLog(netclient::Client& client, const Context& ctx, std::string_view endpoint,
                                      std::string_view fileName, std::string_view content);

}  // namespace vxo::app
