/*
 * Checks the reply decoder against a table of bodies and the form builder against the exact bytes
 * it should produce. Failures are matched by the start of their message, because the tail of a
 * parse error comes from the JSON helper. The form test draws a real random boundary and builds
 * its expected text around it.
 */
#include "app/log_upload.h"

#include <gtest/gtest.h>

namespace vxo::app {
namespace {

TEST(LogUpload, ReplyDecoding) {
  struct Case {
    std::string body;
    std::optional<int64_t> id;  // nullopt: an error starting with `error`
    std::string error;
  };
  // The failing rows cover each stage in turn: a body that is not a JSON object or has a field of
  // the wrong type, a status other than the exact lower-case word, and a reference that is missing
  // or not wholly a number.
  const Case cases[] = {
      {R"({"status": "success", "unique_id": "4711"})", 4711, ""},
      {R"({"unique_id": "12", "message": "ok", "status": "success", "extra": [1]})", 12, ""},
      {R"({"status": "success", "unique_id": 4711})", std::nullopt, "the server's reply could not be read: "},
      {R"({"status": "success", "unique_id": "abc"})", std::nullopt, "the server returned an unusable reference \"abc\""},
      {R"({"status": "success", "unique_id": "12a"})", std::nullopt, "the server returned an unusable reference \"12a\""},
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
      // An ASSERT ends the whole test, so a wrong outcome never reaches the dereference below; a
      // wrong value only marks its row and the loop goes on.
      ASSERT_TRUE(got) << c.body << ": " << got.error().Message();
      EXPECT_EQ(*got, *c.id) << c.body;
    } else {
      ASSERT_FALSE(got) << c.body;
      EXPECT_TRUE(got.error().Message().starts_with(c.error)) << c.body << ": " << got.error().Message();
    }
  }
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
