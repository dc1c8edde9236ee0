/*
 * Answers one log upload: it refuses what is not a POST of a multipart form with a file part
 * "logfile" within the size limit, and gives the rest to the LogStore, whose id goes back to the
 * sender. Every outcome also carries a line for the console.
 */
#include "log_upload.h"

#include <algorithm>

#include "base/fmt.h"

namespace vxo::devserver {
namespace {

using Json = nlohmann::ordered_json;

// Room for boundaries, part headers and other fields, so that a log of exactly the limit is not
// cut off by the server's body limit.
constexpr size_t kFormRoom = 64 * 1024;

// Refusals the launcher can read are sent with status 200, so that it logs their reason
// ("the server rejected the log: ..."); with another status it would see only the status.
Answer refusal(int status, const std::string& why) {
  return {JsonReply(status, Json{{"status", "error"}, {"message", why}}),
          Sprintf("log upload refused with status %d: %s", status, why)};
}

}  // namespace

size_t BodyLimit(size_t maxLogBytes) { return maxLogBytes + kFormRoom; }

Answer AnswerUpload(LogStore& store, size_t maxLogBytes, const Request& req) {
  const std::string tooLarge = Sprintf("the log is larger than %d bytes", maxLogBytes);
  // The body exceeded BodyLimit, so the log is reported as too large just as in the check of the
  // part below.
  if (req.unreadable == 413) return refusal(200, tooLarge);
  if (req.unreadable != 0) return refusal(200, "the upload is not a readable multipart form");
  if (req.method != "POST") {
    Answer answer = refusal(405, Sprintf("the log upload takes a POST, not %s", req.method));
    answer.reply.headers.emplace_back("Allow", "POST");
    return answer;
  }
  if (MediaType(req) != "multipart/form-data") {
    return refusal(200, Sprintf("the log must be sent as multipart/form-data, not %q", req.Header("Content-Type")));
  }
  auto part = std::ranges::find_if(req.parts, [](const Request::Part& p) { return p.name == "logfile"; });
  if (part == req.parts.end() || part->filename.empty()) {
    return refusal(200, "the form has no file part named \"logfile\"");
  }
  if (part->content.size() > maxLogBytes) return refusal(200, tooLarge);

  auto stored = store.Save(part->content);
  if (!stored) {
    Answer answer = refusal(500, "the log could not be stored");
    // The cause, which can include a path on the server, goes only to the console.
    answer.note += ": " + stored.error().Message();
    return answer;
  }
  return {JsonReply(200, Json{{"status", "success"}, {"unique_id", std::to_string(stored->id)}}),
          Sprintf("log %d stored as %s (%d bytes, sent as %q)", stored->id, stored->path, part->content.size(),
                  part->filename)};
}

}  // namespace vxo::devserver
