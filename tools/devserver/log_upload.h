// The log upload service of the development server. It takes the launcher's upload (a
// POST of a multipart form whose file part "logfile" holds the log), keeps the log in a
// LogStore and answers {"status": "success", "unique_id": "<id>"}, or
// {"status": "error", "message": ...} when it refuses the upload.
#pragma once

#include <cstddef>
#include <string_view>

#include "answer.h"
#include "log_store.h"

namespace vxo::devserver {

inline constexpr std::string_view kUploadPath = "/logs/upload";

// Larger logs are refused; the launcher's log rotates at 5 MiB.
inline constexpr size_t kMaxLogBytes = 8u << 20;

// The body limit for a server that takes logs up to `maxLogBytes`: the log plus room
// for the form around it. Longer bodies are not even read.
size_t BodyLimit(size_t maxLogBytes);

Answer AnswerUpload(LogStore& store, size_t maxLogBytes, const Request& req);

}  // namespace vxo::devserver
