#include "platform/command_line.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>

#include "base/utf8.h"
#endif

namespace vxo::platform {
namespace {

#ifdef _WIN32
// The system's own splitting of a command line, back in UTF-8.
std::vector<std::string> splitBySystem(const std::string& line) {
  std::u16string wide = utf8::ToUTF16(line);
  int n = 0;
  wchar_t** argv = ::CommandLineToArgvW(reinterpret_cast<const wchar_t*>(wide.c_str()), &n);
  std::vector<std::string> out;
  for (int i = 0; argv && i < n; ++i) out.push_back(utf8::FromUTF16(reinterpret_cast<const char16_t*>(argv[i])));
  ::LocalFree(argv);
  return out;
}
#endif

TEST(CommandLine, EachArgumentStaysOneAndUnchanged) {
  const std::pair<std::string, std::string> cases[] = {
      {"account=A1", "account=A1"},
      {"", "\"\""},
      {"a b", "\"a b\""},
      {"a\tb", "\"a\tb\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"\"", "\"\\\"\""},
      {"C:\\Games\\VX", "C:\\Games\\VX"},           // backslashes alone stay single
      {"C:\\Game s\\", "\"C:\\Game s\\\\\""},       // doubled before the closing quote
      {"a\\\"b", "\"a\\\\\\\"b\""},                 // one backslash and a quote: three and the quote
      {"a\\\\\"b c", "\"a\\\\\\\\\\\"b c\""},       // two backslashes and a quote: five and the quote
      {"x\\\\ y\\", "\"x\\\\ y\\\\\""},             // backslashes not before a quote stay as they are
      {"ip=1.2.3.4 \\\"x", "\"ip=1.2.3.4 \\\\\\\"x\""},
      {"пароль с пробелом", "\"пароль с пробелом\""},
      {"--Theme=X", "--Theme=X"},
      {R"(a\\b c)", R"("a\\b c")"},  // inside, not before a quote: as they are
  };
  for (const auto& [arg, want] : cases) {
    EXPECT_EQ(QuoteArgument(arg), want) << arg;
#ifdef _WIN32
    EXPECT_EQ(splitBySystem("\"C:\\x\\VX.exe\" " + QuoteArgument(arg)),
              (std::vector<std::string>{"C:\\x\\VX.exe", arg}))
        << arg;
#endif
  }

  const std::vector<std::string> args = {"account=A b", "password=T\\\"2\\", "", "ip=::1"};
  EXPECT_EQ(JoinArguments(args), "\"account=A b\" \"password=T\\\\\\\"2\\\\\" \"\" ip=::1");
  EXPECT_EQ(JoinArguments({}), "");
  EXPECT_EQ(JoinArguments({"C:/VX/launcher.exe", "a b", "--NoSelfUpdate"}), R"(C:/VX/launcher.exe "a b" --NoSelfUpdate)");
  const std::string line = CommandLineOf("C:\\Program Files\\VX\\System\\VX.exe", args);
  EXPECT_EQ(line, "\"C:\\Program Files\\VX\\System\\VX.exe\" " + JoinArguments(args));
  EXPECT_EQ(CommandLineOf("C:\\VX.exe", {}), "\"C:\\VX.exe\"");
#ifdef _WIN32
  std::vector<std::string> want = {"C:\\Program Files\\VX\\System\\VX.exe"};
  want.insert(want.end(), args.begin(), args.end());
  EXPECT_EQ(splitBySystem(line), want);
#endif
}

}  // namespace
}  // namespace vxo::platform
