#include "app/log_upload.h"

#include <gtest/gtest.h>

#include "netclient/netclient.h"
#include "netclient/test_client.h"
#include "support/https_server.h"

namespace vxo::app {
namespace {

using Reply = testing::HttpsServer::Reply;

TEST(LogUpload, ReplyDecoding) {
  struct Case {
    std::string body;
    std::optional<int64_t> id;  // nullopt: an error starting with `error`
    std::string error;
  };
  const Case cases[] = {
      {R"({"status": "success", "unique_id": "4711"})", 4711, ""},
      {R"({"unique_id": "12", "message": "ok", "status": "success", "extra": [1]})", 12, ""},
      {R"({"status": "success", "unique_id": 4711})", std::nullopt, "the server's reply could not be read: "},
      {R"({"status": "success", "unique_id": "abc"})", std::nullopt, "the server returned an unusable reference \"abc\""},
      {R"({"status": "success", "unique_id": "12a"})", std::nullopt, "the server returned an unusable reference \"12a\""},
      {R"({"status": "success", "unique_id": "-5"})", std::nullopt, "the server returned an unusable reference \"-5\""},
      {R"({"status": "success", "unique_id": "+5"})", std::nullopt, "the server returned an unusable reference \"+5\""},
      {R"({"status": "success"})", std::nullopt, "the server returned an unusable reference \"\""},
      {R"({"status": "error", "message": "file too large"})", std::nullopt, "the server rejected the log: file too large"},
      {R"({"status": "Success", "unique_id": "1"})", std::nullopt, "the server rejected the log: "},
      {"<html>Bad gateway</html>", std::nullopt, "the server's reply could not be read: "},
      {R"(["success"])", std::nullopt, "the server's reply could not be read: "},
      {"", std::nullopt, "the server's reply could not be read: "},
  };
  for (const Case& c : cases) {
    auto got = DecodeUploadReply(c.body);
    if (c.id) {
      ASSERT_TRUE(got) << c.body << ": " << got.error().Message();
      EXPECT_EQ(*got, *c.id) << c.body;
    } else {
      ASSERT_FALSE(got) << c.body;
      EXPECT_TRUE(got.error().Message().starts_with(c.error)) << c.body << ": " << got.error().Message();
    }
  }
}

// The upload against a loopback service. A reply too long to be one (also a small gzip
// body that inflates without end) fails once 64 KiB of it is decoded; the server stalls
// after the bytes given, so a client that read on would end at its deadline instead. A
// rejection quotes the server's message in a few hundred bytes.
TEST(LogUpload, PostsTheLogAndReadsABoundedReply) {
  netclient::testing::Fixture f;
  testing::HttpsServer server(f.ca.Issue({"127.0.0.1"}));
  auto client = f.Trusting();
  const std::string url = server.URL("/upload");
  auto [ctx, release] = Context::WithTimeout(Context::Background(), std::chrono::seconds(60));

  std::string sent;
  server.Handle("/upload", [&](const testing::HttpsServer::Request& r) {
    for (const auto& part : r.parts) sent += part.name + "/" + part.filename + ":" + part.content;
    return Reply{.body = R"({"status":"success","unique_id":"4711"})"};
  });
  auto id = PostLog(*client, ctx, url, "updater.log", "a line\n");
  ASSERT_TRUE(id) << id.error().Message();
  EXPECT_EQ(*id, 4711);
  EXPECT_EQ(sent, "logfile/updater.log:a line\n");

  const std::string tooLarge =
      "the server's reply could not be read: Post \"" + url + "\": the reply is too large (more than 65536 bytes)";
  const Reply oversize[] = {
      {.body = std::string(1 << 20, ' '), .stallAfterBytes = 256 << 10},
      {.body = testing::GzipOfZeros(64 << 20), .headers = {{"Content-Encoding", "gzip"}}, .stallAfterBytes = 16 << 10},
  };
  for (const Reply& reply : oversize) {
    server.Serve("/upload", reply);
    auto r = PostLog(*client, ctx, url, "updater.log", "a line\n");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Message(), tooLarge);
    EXPECT_TRUE(As<netclient::ReplyTooLarge>(r.error()));
  }

  server.Serve("/upload", {.body = R"({"status":"error","message":")" + std::string(60000, 'x') + R"("})"});
  auto rejected = PostLog(*client, ctx, url, "updater.log", "a line\n");
  ASSERT_FALSE(rejected);
  EXPECT_EQ(rejected.error().Message(),
            "the server rejected the log: " + std::string(256, 'x') + " [... 60000 bytes in all]");
  release();
}

TEST(LogUpload, FormHoldsTheFileAsOnePart) {
  const std::string boundary = RandomBoundary();
  EXPECT_EQ(boundary.size(), 32u);
  EXPECT_NE(boundary, RandomBoundary());
  // The content has its own CR LF, bare line feed and quotes, to show that escaping applies to the
  // file name and not to the file's bytes.
  const LogForm f = BuildLogForm("updater.log", "line one\r\nline \"two\"\n", boundary);
  EXPECT_EQ(f.contentType, "multipart/form-data; boundary=" + boundary);
  EXPECT_EQ(f.body, "--" + boundary +
                        "\r\n"
                        "Content-Disposition: form-data; name=\"logfile\"; filename=\"updater.log\"\r\n"
                        "Content-Type: application/octet-stream\r\n\r\n"
                        "line one\r\nline \"two\"\n"
                        "\r\n--" +
                        boundary + "--\r\n");
  // A file name cannot end its quoted value early or add a header line.
  const LogForm odd = BuildLogForm("a\"b\r\nX: y.log", "", boundary);
  // CR and LF turn into a space each, hence the two spaces before the X.
  EXPECT_NE(odd.body.find("filename=\"a%22b  X: y.log\"\r\n"), std::string::npos) << odd.body;
}

}  // namespace
}  // namespace vxo::app
