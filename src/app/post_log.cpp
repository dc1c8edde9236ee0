// Sending the log to the support server: the one part of the upload that needs the
// network, apart from the form and the reply's reading (log_upload.cpp).
#include "app/log_upload.h"
#include "netclient/netclient.h"

namespace vxo::app {

Result<int64_t> PostLog(netclient::Client& client, const Context& ctx, std::string_view endpoint,
                        std::string_view fileName, std::string_view content) {
  const LogForm form = BuildLogForm(fileName, content, RandomBoundary());
  auto reply = client.PostForm(ctx, endpoint, form.contentType, form.body, kMaxUploadReplyBytes);
  if (!reply) {
    if (As<netclient::ReplyTooLarge>(reply.error())) {
      return Fail(Errorf("the server's reply could not be read: %w", reply.error()));
    }
    return Fail(reply);
  }
  return DecodeUploadReply(reply->body);
}

}  // namespace vxo::app
