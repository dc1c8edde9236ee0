// The local trial as an operator runs it: a client published without a base address
// (every address in the documents relative to the document), then served by
// vxostrel-devserver on a port chosen afterwards, and installed by the launcher's
// console mode. The same published folder also installs from a second port.
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <regex>
#include <thread>

#include <gtest/gtest.h>

#include "manifest/sign.h"
#include "support/ports.h"
#include "support/run.h"
#include "support/temp_dir.h"

namespace vxo {
namespace {

using testing::ReadFile;
using testing::ReadTree;
using testing::WriteTree;

const std::string kDemoKey = FIXTURES "/demo-signing.key";

// vxostrel-devserver serving `root` on `port`, stopped with the test.
class Devserver {
 public:
  Devserver(const std::string& root, const std::string& caOut, int port, const std::string& output)
      : output_(output) {
    pid_ = testing::StartKillable({DEVSERVER, "--root", root, "--ca-out", caOut, "--port", std::to_string(port)},
                                  output);
  }
  ~Devserver() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  Devserver(const Devserver&) = delete;
  Devserver& operator=(const Devserver&) = delete;

  // Waits for the start line and returns it; "" when the server ended or never said it.
  // `exitCode` learns how it ended, if it did.
  std::string StartLine(int* exitCode = nullptr) {
    for (int i = 0; i < 300; ++i) {
      std::string out = ReadFile(output_);
      if (size_t end = out.find('\n'); out.starts_with("serving ") && end != std::string::npos) {
        return out.substr(0, end);
      }
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        if (exitCode) *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return "";
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return "";
  }
  std::string Output() const { return ReadFile(output_); }

 private:
  std::string output_;
  pid_t pid_ = -1;
};

TEST(LocalTrial, ASitePublishedWithoutABaseAddressInstallsFromAnyPort) {
  if (!ReadFile(FIXTURES "/demo-signing.pub").starts_with(manifest::EmbeddedPublicKeyText())) {
    GTEST_SKIP() << "this build trusts another publishing key";
  }
  testing::TempDir dir;
  const testing::Files client = {{"System/VX.exe", "the game"},
                                 {"Data/big pak.pak", std::string(200000, 'b')},
                                 {"Data/Maps/a%b.map", "a map"},
                                 {"empty.dat", ""}};
  WriteTree(dir / "src", client);
  auto files = testing::Run({PUBLISH, "files", "--key", kDemoKey, "--client", dir / "src", "--out", dir / "site", "--type",
                    "english", "--version", "7", "--xz"});
  ASSERT_EQ(files.exitCode, 0) << files.err;
  const std::string listAddress = files.out.substr(0, files.out.find('\n'));
  ASSERT_EQ(listAddress, "7/files_list.json");
  auto m = testing::Run({PUBLISH, "manifest", "--key", kDemoKey, "--out", dir / "site/manifest.json", "--entry",
                "english,selectable", "--version", "english=7=" + listAddress + "=live"});
  ASSERT_EQ(m.exitCode, 0) << m.err;
  ASSERT_EQ(ReadFile(dir / "site/manifest.json").find("127.0.0.1"), std::string::npos);

  // Only now is the address chosen.
  const int port = testing::FreePort();
  ASSERT_GT(port, 0);
  Devserver server(dir / "site", dir / "ca.pem", port, dir / "server.out");
  const std::string line = server.StartLine();
  const std::string base = "https://127.0.0.1:" + std::to_string(port);
  ASSERT_NE(line.find("serving " + dir / "site" + " at " + base + "/ "), std::string::npos) << server.Output();
  EXPECT_NE(line.find("log upload: " + base + "/logs/upload"), std::string::npos) << line;

  // A port already taken is refused, not shared with the server listening there.
  int refusedCode = 0;
  Devserver second(dir / "site", dir / "ca2.pem", port, dir / "second.out");
  EXPECT_EQ(second.StartLine(&refusedCode), "") << second.Output();
  EXPECT_EQ(refusedCode, 1);
  EXPECT_NE(second.Output().find("cannot listen on 127.0.0.1:" + std::to_string(port)), std::string::npos)
      << second.Output();

  auto install = [&](const std::string& address, const std::string& ca, const std::string& folder) {
    return testing::Run({LAUNCHER, "--Headless", "--ManifestURL=" + address + "/manifest.json", "--LaunchPath=" + folder},
               {{"SSL_CERT_FILE", ca}, {"XDG_CACHE_HOME", dir / "cache"}, {"XDG_CONFIG_HOME", dir / "config"}});
  };
  auto withoutLog = [](testing::Files tree) {
    std::erase_if(tree, [](const auto& kv) { return kv.first.starts_with("System/updater.log"); });
    return tree;
  };
  auto r = install(base, dir / "ca.pem", dir / "client");
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("installing english version 7"), std::string::npos) << r.out;
  EXPECT_EQ(withoutLog(ReadTree(dir / "client")), client);

  // The same folder, untouched, served at another address.
  const int other = testing::FreePort();
  ASSERT_GT(other, 0);
  Devserver elsewhere(dir / "site", dir / "ca3.pem", other, dir / "elsewhere.out");
  ASSERT_NE(elsewhere.StartLine(), "") << elsewhere.Output();
  r = install("https://127.0.0.1:" + std::to_string(other), dir / "ca3.pem", dir / "client2");
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(withoutLog(ReadTree(dir / "client2")), client);
}

}  // namespace
}  // namespace vxo
