// The console update mode run as a real program against a published client on a
// loopback HTTPS server.
#ifndef _WIN32
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "manifest/manifest.h"
#include "manifest/sign.h"
#include "support/https_server.h"
#include "support/ports.h"
#include "support/refused_manifests.h"
#include "support/run.h"
#include "support/temp_dir.h"
#include "support/test_ca.h"
#ifdef _WIN32
#include "platform/dirs.h"
#include "support/launcher_state.h"
#endif

namespace vxo {
namespace {

using testing::Count;
using testing::ReadFile;
using testing::Run;
using testing::WriteFile;

using namespace std::chrono_literals;

#ifdef _WIN32
constexpr std::string_view kExe = ".exe";
#else
constexpr std::string_view kExe = "";

extern "C" char** environ;

// Runs `argv` on a pseudo-terminal of its own, stdout and stderr both on it as in a
// terminal in use (100 columns), with these environment variables set (an empty value
// removes one; DISPLAY is removed). `pressCtrlC`, asked a few times a second, says when
// to type Ctrl+C. Gives up (and kills the program) after two minutes.
testing::RunResult RunOnTerminal(const std::vector<std::string>& argv, std::map<std::string, std::string> env,
                                 const std::function<bool()>& pressCtrlC = {}) {
  env.emplace("DISPLAY", "");
  std::vector<std::string> vars;
  for (char** e = environ; *e; ++e) {
    std::string_view var(*e);
    if (!env.contains(std::string(var.substr(0, var.find('='))))) vars.emplace_back(var);
  }
  for (const auto& [k, v] : env) {
    if (!v.empty()) vars.push_back(k + "=" + v);
  }
  std::vector<std::string> args = argv;
  std::vector<char*> cargv, envp;
  for (auto& a : args) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  for (auto& v : vars) envp.push_back(v.data());
  envp.push_back(nullptr);
  struct winsize size {};
  size.ws_row = 24;
  size.ws_col = 100;
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
  if (pid == 0) {  // only async-signal-safe calls between fork and exec
    ::execve(cargv[0], cargv.data(), envp.data());
    ::_exit(127);
  }
  testing::RunResult r;
  if (pid < 0) return r;
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  bool pressed = false;
  while (std::chrono::steady_clock::now() < giveUp) {
    if (pressCtrlC && !pressed && pressCtrlC()) pressed = ::write(master, "\x03", 1) == 1;
    struct pollfd p = {master, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char buf[4096];
    const ssize_t n = ::read(master, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // EIO: the program and everything it started closed the terminal
    r.out.append(buf, static_cast<size_t>(n));
  }
  if (std::chrono::steady_clock::now() >= giveUp) ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(master);
  if (WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
  return r;
}
#endif

// This process's environment with `env` set while it lives (StartKillable passes the
// environment on); the variables are removed again afterwards.
struct ScopedEnv {
  std::map<std::string, std::string> env;
  explicit ScopedEnv(std::map<std::string, std::string> vars) : env(std::move(vars)) {
    for (const auto& [k, v] : env) set(k, v);
  }
  ~ScopedEnv() {
    for (const auto& [k, v] : env) set(k, "");
  }
  static void set(const std::string& name, const std::string& value) {
#ifdef _WIN32
    ::_putenv_s(name.c_str(), value.c_str());  // "" removes it
#else
    value.empty() ? ::unsetenv(name.c_str()) : ::setenv(name.c_str(), value.c_str(), 1);
#endif
  }
};

// The private key that signs both the file lists and the manifests here. The launcher under test
// accepts them only if it was built with the matching public key.
const std::string kDemoKey = FIXTURES "/demo-signing.key";

struct Published {
  testing::TempDir dir;
  testing::TestCA ca;
  testing::HttpsServer server{ca.Issue({"127.0.0.1"})};
  std::string client = dir / "client";

  Published() {
    WriteFile(dir / "ca.pem", ca.CertPem());
    server.ServeDir("/pub/", dir / "pub");
#ifdef _WIN32
    // The launcher's registry key and the user's folder are this account's, not the
    // test's own: each test starts without what an earlier one left there.
    testing::ForgetLauncherState();
    std::filesystem::remove(StartupErrorFile());
#endif
  }
#ifdef _WIN32
  ~Published() { testing::ForgetLauncherState(); }
#endif
  // Where a failed start leaves its details: the user's cache folder ($XDG_CACHE_HOME,
  // which Env sets, on Linux; the local application-data folder on Windows).
  std::string StartupErrorFile() const {
#ifdef _WIN32
    return platform::UserCacheDir().value() + "/VXOstrel/startup-error.txt";
#else
    return dir / "cache/VXOstrel/startup-error.txt";
#endif
  }
  // Whether a launcher wrote its registry (on Linux a database below $XDG_CONFIG_HOME).
  bool RegistryWritten() const {
#ifdef _WIN32
    return testing::LauncherStateExists();
#else
    return std::filesystem::exists(dir / "config");
#endif
  }
  // Publishes version `version` of entry `type`.
  void Publish(const std::string& type, const std::string& version, const std::map<std::string, std::string>& files) {
    std::string src = dir / ("src-" + version);
    for (const auto& [p, c] : files) WriteFile(src + "/" + p, c);
    auto r = Run({PUBLISH, "files", "--key", kDemoKey, "--client", src, "--out", dir / "pub", "--base-url",
                  server.URL("/pub"), "--type", type, "--version", version});
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }
  void Manifest(std::vector<std::string> entriesAndVersions) {
    std::vector<std::string> args = {PUBLISH, "manifest", "--key", kDemoKey, "--out", dir / "pub/manifest.json"};
    args.insert(args.end(), entriesAndVersions.begin(), entriesAndVersions.end());
    auto r = Run(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }
  std::string FileList(const std::string& version) { return server.URL("/pub/" + version + "/files_list.json"); }
  std::map<std::string, std::string> Env() {
    return {{"SSL_CERT_FILE", dir / "ca.pem"}, {"XDG_CACHE_HOME", dir / "cache"}, {"XDG_CONFIG_HOME", dir / "config"}};
  }
  std::vector<std::string> Argv(std::vector<std::string> args) {
    args.insert(args.begin(), {LAUNCHER, "--Headless", "--LaunchPath=" + client,
                               "--ManifestURL=" + server.URL("/pub/manifest.json")});
    return args;
  }
  testing::RunResult Launch(std::vector<std::string> args) { return Run(Argv(std::move(args)), Env()); }
};

// The waits that the console announced after `what`, in order, each as the second of the
// schedule 1, 3, 9 s when it lies within a fifth of it and its attempt is the next
// (else its milliseconds, so that a failure shows it).
std::vector<int> retryWaits(const std::string& out, const std::string& what) {
  const int schedule[] = {1, 3, 9};
  std::vector<int> waits;
  const std::string lead = what + "; trying again in ";
  for (size_t at = out.find(lead); at != std::string::npos; at = out.find(lead, at + 1)) {
    const size_t k = waits.size();
    std::string rest = out.substr(at + lead.size(), out.find('\n', at) - at - lead.size());
    const size_t space = rest.find(' ');
    const double value = std::atof(rest.substr(0, space).c_str());
    const int ms = static_cast<int>(rest.substr(space + 1).starts_with("ms") ? value : value * 1000);
    const bool next = rest.ends_with(" (attempt " + std::to_string(k + 2) + " of 4)");
    const bool near = k < 3 && ms >= 800 * schedule[k] - 50 && ms <= 1200 * schedule[k] + 50;  // shown to a tenth
    waits.push_back(next && near ? schedule[k] : ms);
  }
  return waits;
}

// Compares as a prefix, so text after the key in the fixture file, such as a final newline, makes
// no difference.
bool buildUsesTheDemoKey() {
  std::string demoPub = ReadFile(FIXTURES "/demo-signing.pub");
  return demoPub.starts_with(manifest::EmbeddedPublicKeyText());
}

TEST(Headless, InstallsThenRepairs) {
  if (!buildUsesTheDemoKey()) GTEST_SKIP() << "this build trusts another publishing key";
  Published site;
  const std::map<std::string, std::string> files = {
      {"System/VX.exe", "game"}, {"Data/a.pak", std::string(3000, 'a')}, {"empty.dat", ""}};
  site.Publish("russian", "7", files);
  site.Manifest({"--entry", "english", "--entry", "russian,selectable", "--version",
                 "russian=7=" + site.FileList("7") + "=live"});

  auto first = site.Launch({"--VersionType=german"});
  ASSERT_EQ(first.exitCode, 0) << first.err;
  EXPECT_NE(first.out.find("client directory: " + site.client + "\nlanguage:         en\nfull check:       false\n\n"),
            std::string::npos)
      << first.out;
  EXPECT_NE(first.out.find("installing russian version 7\n\n"), std::string::npos);
  EXPECT_NE(first.out.find("\n\nFile check finished successfully. Updated to version 7\nchecked 3, downloaded 3, "
                           "deleted 0 in "),
            std::string::npos)
      << first.out;
  for (const auto& [p, c] : files) EXPECT_EQ(ReadFile(site.client + "/" + p), c) << p;
  // Redirected, every status is a line of its own (grep and CI logs see each one), the
  // summary says the final message once, and stderr keeps every log record.
  EXPECT_EQ(first.out.find('\r'), std::string::npos) << first.out;
  EXPECT_NE(first.out.find("\nFetching the file list for version 7...\n"), std::string::npos) << first.out;
  EXPECT_NE(first.out.find("\nDownload completed successfully.\n"), std::string::npos) << first.out;
  EXPECT_EQ(Count(first.out, "Updated to version 7"), 1) << first.out;
  EXPECT_NE(first.err.find("downloaded a file path="), std::string::npos) << first.err;
  std::string log = ReadFile(site.client + "/System/updater.log");
  EXPECT_NE(log.find("manifest loaded url="), std::string::npos);
  EXPECT_NE(log.find("update finished version=7"), std::string::npos);

  // Two damaged files: one changed in place, one cut short.
  WriteFile(site.client + "/Data/a.pak", std::string(3000, 'b'));
  WriteFile(site.client + "/System/VX.exe", "ga");
  auto repair = site.Launch({"--FullCheck", "--Language=ru"});
  ASSERT_EQ(repair.exitCode, 0) << repair.err;
  EXPECT_NE(repair.out.find("full check:       true"), std::string::npos);
  EXPECT_NE(repair.out.find("checked 3, downloaded 2, deleted 0"), std::string::npos) << repair.out;
  for (const auto& [p, c] : files) EXPECT_EQ(ReadFile(site.client + "/" + p), c) << p;
  EXPECT_FALSE(site.RegistryWritten()) << "the registry is used only with SaveState";
}

TEST(Headless, SaveStateRecordsTheVersionThatTheNextRunUpdatesFrom) {
  if (!buildUsesTheDemoKey()) GTEST_SKIP() << "this build trusts another publishing key";
  Published site;
  site.Publish("live", "7", {{"a", "1"}, {"b", "2"}, {"Old/c", "3"}});
  // Against version 7 this changes a, adds New/d and drops b and Old/c. The second run must
  // therefore check 2, download 2 and delete 2.
  site.Publish("live", "8", {{"a", "1 changed"}, {"New/d", "4"}});
  site.Manifest({"--entry", "live,selectable", "--version", "live=7=" + site.FileList("7") + "=live"});
  auto first = site.Launch({"--SaveState"});
  ASSERT_EQ(first.exitCode, 0) << first.err;
  EXPECT_NE(first.out.find("checked 3, downloaded 3, deleted 0 in "), std::string::npos) << first.out;
  EXPECT_NE(first.out.find("\nrecorded version 7 in the registry\n"), std::string::npos) << first.out;

  // Version 7 stays listed, now as old, while 8 becomes the live one. The recorded 7 is thus still
  // known when the launcher moves on from it.
  site.Manifest({"--entry", "live,selectable", "--version", "live=7=" + site.FileList("7") + "=old", "--version",
                 "live=8=" + site.FileList("8") + "=live"});
  auto second = site.Launch({"--SaveState"});
  ASSERT_EQ(second.exitCode, 0) << second.err;
  EXPECT_NE(second.out.find("checked 2, downloaded 2, deleted 2 in "), std::string::npos) << second.out;
  EXPECT_NE(second.out.find("\nrecorded version 8 in the registry\n"), std::string::npos) << second.out;
  EXPECT_EQ(ReadFile(site.client + "/a"), "1 changed");
  EXPECT_FALSE(std::filesystem::exists(site.client + "/b"));
  // Old held nothing but c, so the emptied folder has to go along with the file.
  EXPECT_FALSE(std::filesystem::exists(site.client + "/Old"));

  auto same = site.Launch({"--SaveState"});  // up to date: nothing hashed, nothing recorded
  ASSERT_EQ(same.exitCode, 0) << same.err;
  EXPECT_NE(same.out.find("checked 0, downloaded 0, deleted 0 in "), std::string::npos) << same.out;
  EXPECT_EQ(same.out.find("recorded version"), std::string::npos) << same.out;

  // Version 7's manifest, correctly signed but issued earlier, served again: a rollback.
  site.Manifest({"--entry", "live,selectable", "--version", "live=7=" + site.FileList("7") + "=live", "--issued",
                 "2001-01-01T00:00:00Z"});
  auto older = site.Launch({"--SaveState"});
  EXPECT_EQ(older.exitCode, 2);
  EXPECT_NE(older.err.find("the manifest was issued at 2001-01-01T00:00:00Z, before the one issued at "),
            std::string::npos)
      << older.err;
  // The refused manifest must not touch the folder: installing version 7 again would have put back
  // the content "1".
  EXPECT_EQ(ReadFile(site.client + "/a"), "1 changed");
}

// Correctly signed manifests that must not be taken: an older one than the last taken
// (a replay), one issued more than a day after this machine's clock, and one more than
// a day after the server's. None changes the client or is remembered: a real manifest
// after them is taken.
TEST(Headless, RefusesOlderAndFutureManifests) {
  if (!buildUsesTheDemoKey()) GTEST_SKIP() << "this build trusts another publishing key";
  std::mutex mu;  // before the site, whose server outlives them otherwise
  std::string serverDate;  // the Date the manifest and its signature go out with ("": now)
  Published site;
  for (std::string path : {"/pub/manifest.json", "/pub/manifest.json.sig"}) {
    site.server.Handle(path, [&, path](const testing::HttpsServer::Request&) {
      std::lock_guard lock(mu);
      testing::HttpsServer::Reply r{.body = ReadFile(site.dir.path() + path)};
      if (!serverDate.empty()) r.headers = {{"Date", serverDate}};
      return r;
    });
  }
  site.Publish("live", "7", {{"a", "7"}});
  site.Publish("live", "8", {{"a", "8"}});
  site.Manifest({"--entry", "live,selectable", "--version", "live=7=" + site.FileList("7") + "=live"});
  auto first = site.Launch({"--SaveState"});
  ASSERT_EQ(first.exitCode, 0) << first.err;

  for (const testing::RefusedManifest& c : testing::RefusedManifests()) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"--entry", "live,selectable", "--version",
                                     "live=8=" + site.FileList("8") + "=live"};
    if (!c.issued.empty()) args.insert(args.end(), {"--issued", c.issued});
    site.Manifest(args);
    {
      std::lock_guard lock(mu);
      serverDate = c.serverDate;
    }
    auto r = site.Launch({"--SaveState"});
    EXPECT_EQ(r.exitCode, 2) << r.out << r.err;
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(site.client + "/a"), "7");
    EXPECT_EQ(r.out.find("installing"), std::string::npos) << r.out;
  }

  {
    std::lock_guard lock(mu);
    serverDate.clear();
  }
  site.Manifest({"--entry", "live,selectable", "--version", "live=8=" + site.FileList("8") + "=live"});
  auto real = site.Launch({"--SaveState"});
  ASSERT_EQ(real.exitCode, 0) << real.err;
  EXPECT_EQ(ReadFile(site.client + "/a"), "8");
}

TEST(Headless, NothingInstallableEndsWithAnError) {
  if (!buildUsesTheDemoKey()) GTEST_SKIP() << "this build trusts another publishing key";
  Published site;
  site.Publish("english", "7", {{"a", "b"}});
  // The entry has a live version but lacks the selectable mark, and that alone makes it not
  // installable.
  site.Manifest({"--entry", "english", "--version", "english=7=" + site.FileList("7") + "=live"});
  auto r = site.Launch({});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("error: the manifest offers nothing installable\n"), std::string::npos) << r.err;
  // The file is published and could be fetched, so its absence shows that the run stopped before
  // installing.
  EXPECT_FALSE(std::filesystem::exists(site.client + "/a"));
}

// A failed update is reported as what it is: its message and hint, an exit code for its
// kind, and no start-up error file (the launcher did start).
TEST(Headless, FailuresSayWhatFailed) {
  if (!buildUsesTheDemoKey()) GTEST_SKIP() << "this build trusts another publishing key";
  Published site;
  site.Publish("live", "7", {{"a", "one"}, {"b", "two"}});
  site.Manifest({"--entry", "live,selectable", "--version", "live=7=" + site.FileList("7") + "=live"});

  // The manifest cannot be fetched: network, in the window's words for what went wrong
  // (no file was checked), each retry announced as its wait begins, and an error line
  // that says what the connectivity check found. Both take the 13 s of retries: at once.
  const int closed = testing::FreePort();
  ASSERT_NE(closed, 0);
  const std::string closedURL = "https://127.0.0.1:" + std::to_string(closed) + "/manifest.json";
  auto refusedRun = std::async(std::launch::async, [&] { return site.Launch({"--ManifestURL=" + closedURL}); });
  auto offline = site.Launch({"--ManifestURL=" + site.server.URL("/nowhere.json")});
  auto refused = refusedRun.get();
  EXPECT_EQ(offline.exitCode, 3) << offline.out << offline.err;
  // The waits of about 1, 3 and 9 s are spread at random by up to a fifth either way.
  EXPECT_EQ(retryWaits(offline.out, "the update server answered with error 404"), (std::vector<int>{1, 3, 9}))
      << offline.out;
  EXPECT_NE(offline.out.find("\nFailed to fetch the version list: the update server answered with error 404.\n"
                             "Check your internet connection and try again.\n"),
            std::string::npos)
      << offline.out;
  EXPECT_TRUE(offline.err.ends_with("\nerror: the server answered with error 404 for " +
                                    site.server.URL("/nowhere.json") + "\n"))
      << offline.err;

  EXPECT_EQ(refused.exitCode, 3) << refused.out << refused.err;
  EXPECT_EQ(retryWaits(refused.out, "could not reach the update server"), (std::vector<int>{1, 3, 9})) << refused.out;
  EXPECT_NE(refused.out.find(" (attempt 4 of 4)\n\n"
                             "Failed to fetch the version list: there is no connection to the update server.\n"
                             "Check your internet connection and try again.\n"),
            std::string::npos)
      << refused.out;
  EXPECT_TRUE(refused.err.ends_with("\nerror: the connection to 127.0.0.1:" + std::to_string(closed) +
                                    " was refused\n"))
      << refused.err;
  for (const testing::RunResult* r : {&offline, &refused}) {
    EXPECT_EQ(r->out.find("Failed to check files!"), std::string::npos) << r->out;
    EXPECT_EQ(r->out.find("dial tcp"), std::string::npos) << r->out;
  }
  // The technical error stays in the log.
  EXPECT_NE(ReadFile(site.client + "/System/updater.log").find("dial tcp 127.0.0.1:" + std::to_string(closed)),
            std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(site.StartupErrorFile()));

  // A published file that is corrupt on the server: corrupted, after one pass.
  WriteFile(site.dir / "pub/7/files/b", "TWO");
  auto corrupt = site.Launch({"--CheckFilesTaskDownloadFileMaxRetry=1"});
  EXPECT_EQ(corrupt.exitCode, 6) << corrupt.out << corrupt.err;
  EXPECT_NE(corrupt.out.find("\n\nFailed to check files!\nPlease try again. If it keeps happening, contact support.\n"
                             "checked 2, downloaded "),
            std::string::npos)
      << corrupt.out;
  EXPECT_NE(corrupt.err.find("error: downloading b failed after 1 attempts: b: the downloaded file failed its hash "
                             "check\n"),
            std::string::npos)
      << corrupt.err;
  EXPECT_FALSE(std::filesystem::exists(site.StartupErrorFile()));
}

// A command line that the console mode would misread stops it before it touches
// anything: no request, no log, no file in the client folder or beside the executable.
TEST(Headless, MistypedSettingsStopTheRunBeforeAnythingIsTouched) {
  namespace fs = std::filesystem;
  Published site;
  site.Publish("live", "7", {{"a", "one"}});
  site.Manifest({"--entry", "live,selectable", "--version", "live=7=" + site.FileList("7") + "=live"});
  // The launcher in a folder of its own, which is the client folder without a LaunchPath.
  const std::string bin = site.dir / "bin";
  fs::create_directories(bin);
  std::error_code linked;
  const std::string launcher = "vxostrel-launcher" + std::string(kExe);
  fs::create_hard_link(LAUNCHER, bin + "/" + launcher, linked);
  if (linked) fs::copy_file(LAUNCHER, bin + "/" + launcher);
  const std::string inClient = "--LaunchPath=" + site.client;
  const struct {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"--Launchpath=" + site.client},
       "error: unknown setting \"Launchpath\" on the command line; did you mean \"LaunchPath\"?\n"},
      {{inClient, "--DownloadParallelism=abc"},
       "error: the value \"abc\" of --DownloadParallelism is not a whole number from 1 to 1024\n"},
      {{inClient, "--MaxDownloadRate=lots"},
       "error: the value \"lots\" of --MaxDownloadRate is not a rate in bytes per second such as 500K, 2M or "
       "1.5GiB\n"},
      {{inClient, "--Progress=jsno"}, "error: the value \"jsno\" of --Progress is not one of: text, json\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    std::vector<std::string> argv = {bin + "/" + launcher, "--Headless",
                                     "--ManifestURL=" + site.server.URL("/pub/manifest.json")};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    auto r = testing::Run(argv, {{"SSL_CERT_FILE", site.dir / "ca.pem"},
                        {"XDG_CACHE_HOME", site.dir / "cache"},
                        {"XDG_CONFIG_HOME", site.dir / "config"}});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.starts_with(c.error)) << r.err;  // then the message box's text
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(site.client));
    std::vector<std::string> beside;
    for (const auto& e : fs::directory_iterator(bin)) beside.push_back(e.path().filename().string());
    EXPECT_EQ(beside, std::vector<std::string>{launcher});
    // A start that failed, as the details file says.
    EXPECT_NE(ReadFile(site.StartupErrorFile()).find(c.error.substr(7, 40)), std::string::npos);
  }
  EXPECT_EQ(site.server.Paths(), std::vector<std::string>{});
  EXPECT_FALSE(site.RegistryWritten());

  auto help = testing::Run({LAUNCHER, "--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("  --LaunchPath (folder)"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("  --Headless (bool)"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("  --Progress (text or json)"), std::string::npos) << help.out;
}

// Client folders that no retry can mend, and things planted where a kept part of a
// download belongs: each run ends at once with its own exit code, and on disk only what
// the run may change has changed.
TEST(Headless, HostileClientFolders) {
#ifdef _WIN32
  GTEST_SKIP() << "Linux only: the links and the read-only file system are made with Linux's own means (symlinks need a privilege on Windows)";
#endif
  if (!buildUsesTheDemoKey()) GTEST_SKIP() << "this build trusts another publishing key";
  namespace fs = std::filesystem;
  struct Case {
    std::string name;
    std::function<void(const std::string& part, const std::string& outside)> plant;
    bool readOnly;  // the client folder is a read-only file system
    int exitCode;
    std::set<std::string> after;  // what the client folder then holds
  };
  const Case cases[] = {
      {"an empty folder at the part's name", [](const std::string& part, const std::string&) { fs::create_directory(part); },
       false, 0, {"a"}},
      // Not the launcher's to clear: it stays, and the file is downloaded under another name.
      {"a folder with a file in it at the part's name",
       [](const std::string& part, const std::string&) { WriteFile(part + "/theirs", "kept"); }, false, 0,
       {"a", "PART", "PART/theirs"}},
      {"a link leading out at the part's name",
       [](const std::string& part, const std::string& outside) { fs::create_symlink(outside, part); }, false, 0, {"a"}},
      // A medium that cannot be written: permission, its hint, one attempt. Last, since a
      // machine that cannot mount one skips the rest.
      {"a read-only file system", [](const std::string&, const std::string&) {}, true, 5, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Published site;
    const std::string content(5000, 'a');
    site.Publish("live", "7", {{"a", content}});
    site.Manifest({"--entry", "live,selectable", "--version", "live=7=" + site.FileList("7") + "=live"});
    auto list = manifest::ParseFileList(ReadFile(site.dir / "pub/7/files_list.json"));
    ASSERT_TRUE(list) << list.error().Message();
    std::string key = list->Files.at(0).SHA512().substr(0, 32);
    for (char& ch : key) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    const std::string partName = "a." + key + ".part", outside = site.dir / "outside";
    WriteFile(outside, "not the launcher's");
    fs::create_directories(site.client + "/System");
    c.plant(site.client + "/" + partName, outside);

    std::vector<std::string> argv = {LAUNCHER, "--Headless", "--LaunchPath=" + site.client,
                                     "--ManifestURL=" + site.server.URL("/pub/manifest.json"),
                                     "--CheckFilesTaskDownloadFileMaxRetry=3"};
    if (c.readOnly) {
      // In a mount namespace of its own, so that the read-only file system is the child's alone.
      if (!fs::exists("/usr/bin/unshare")) GTEST_SKIP() << "no unshare command to make a mount namespace";
      argv.insert(argv.begin(), {"/usr/bin/unshare", "--mount", "--propagation", "private", "/bin/sh", "-c",
                                 "mount -t tmpfs -o ro tmpfs \"$0\" || exit 97; exec \"$@\"", site.client});
    }
    auto r = testing::Run(argv, {{"SSL_CERT_FILE", site.dir / "ca.pem"},
                                 {"XDG_CACHE_HOME", site.dir / "cache"},
                                 {"XDG_CONFIG_HOME", site.dir / "config"}});
    if (c.readOnly && r.exitCode == 97) GTEST_SKIP() << "cannot mount a read-only file system here: " << r.err;
    EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
    std::set<std::string> after;
    for (const auto& e : fs::recursive_directory_iterator(site.client)) {
      std::string rel = fs::relative(e.path(), site.client).generic_string();
      if (rel == "System" || rel.starts_with("System/")) continue;  // the log
      if (rel.starts_with(partName)) rel.replace(0, partName.size(), "PART");
      after.insert(rel);
    }
    EXPECT_EQ(after, c.after);
    if (c.exitCode == 0) {
      EXPECT_TRUE(ReadFile(site.client + "/a") == content) << "a is not the published file";
    } else {
      // The hint of this system and this medium: no administrator, no Program Files.
      EXPECT_NE(r.out.find("\n\nFailed to check files!\nThe disk is read-only: make it writable, or move the game to a "
                           "folder on another disk.\n"),
                std::string::npos)
          << r.out;
      EXPECT_NE(r.err.find("Read-only file system"), std::string::npos) << r.err;
    }
    EXPECT_EQ(ReadFile(outside), "not the launcher's");
    EXPECT_EQ(site.server.Hits("/pub/7/files/a"), 1) << "asked for again: " << r.err;
  }
}

// On a terminal the progress is one line drawn in place and stderr shows the log's
// warnings and errors only, so that the results do not scroll away; --Verbose shows every
// record. The final message is said once, by the summary.
TEST(Headless, ATerminalShowsTheProgressAndOnlyTheLogsWarnings) {
#ifdef _WIN32
  GTEST_SKIP() << "Linux only: a pseudo-terminal shows what was drawn; the console that Wine gives a program is "
                  "not read back (the console's own rules are in launcher_test)";
#else
  if (!buildUsesTheDemoKey()) GTEST_SKIP() << "this build trusts another publishing key";
  Published site;
  site.Publish("live", "7", {{"a", "one"}, {"Data/b.pak", std::string(3000, 'b')}});
  site.Manifest({"--entry", "live,selectable", "--version", "live=7=" + site.FileList("7") + "=live"});
  auto quiet = RunOnTerminal(site.Argv({}), site.Env());
  ASSERT_EQ(quiet.exitCode, 0) << quiet.out;
  EXPECT_NE(quiet.out.find("\r"), std::string::npos) << "no progress line: " << quiet.out;
  EXPECT_EQ(quiet.out.find("downloaded a file"), std::string::npos) << quiet.out;
  EXPECT_EQ(quiet.out.find("launcher starting"), std::string::npos) << quiet.out;
  EXPECT_EQ(Count(quiet.out, "Updated to version 7"), 1) << quiet.out;
  EXPECT_NE(quiet.out.find("checked 2, downloaded 2, deleted 0 in "), std::string::npos) << quiet.out;
  // The log file keeps everything.
  EXPECT_EQ(Count(ReadFile(site.client + "/System/updater.log"), "downloaded a file path="), 2);

  WriteFile(site.client + "/Data/b.pak", "damaged");
  auto verbose = RunOnTerminal(site.Argv({"--Verbose"}), site.Env());
  ASSERT_EQ(verbose.exitCode, 0) << verbose.out;
  EXPECT_NE(verbose.out.find("downloaded a file path=Data/b.pak"), std::string::npos) << verbose.out;
  EXPECT_EQ(Count(verbose.out, "Updated to version 7"), 1) << verbose.out;
#endif
}

// SIGTERM stops a running download: the cancelled code, nothing half-written, and the
// bytes that arrived kept to be continued.
TEST(Headless, TerminationCancels) {
#ifdef _WIN32
  GTEST_SKIP() << "Linux only: SIGTERM; Windows's termination requests (Ctrl+Break, the console closing) are not generated by Wine and are covered by the stop signals' own tests";
#endif
  if (!buildUsesTheDemoKey()) GTEST_SKIP() << "this build trusts another publishing key";
  Published site;
  site.Publish("live", "7", {{"a", std::string(100000, 'a')}});
  site.Manifest({"--entry", "live,selectable", "--version", "live=7=" + site.FileList("7") + "=live"});
  site.server.Serve("/pub/7/files/a", {.body = std::string(100000, 'a'), .stallAfterBytes = 1000});
  std::string cmd = std::string(LAUNCHER) + " --Headless --LaunchPath=" + site.client +
                    " --ManifestURL=" + site.server.URL("/pub/manifest.json") +
                    " & pid=$!; while [ ! -e " + site.client + "/a.*.part ] && [ $((n+=1)) -lt 200 ]; do sleep 0.05; "
                    "done; kill -TERM $pid; wait $pid";
  auto r = testing::Run({"/bin/sh", "-c", cmd}, {{"SSL_CERT_FILE", site.dir / "ca.pem"},
                                        {"XDG_CACHE_HOME", site.dir / "cache"},
                                        {"XDG_CONFIG_HOME", site.dir / "config"}});
  EXPECT_EQ(r.exitCode, 8) << r.out << r.err;
  EXPECT_NE(r.out.find("The download was cancelled."), std::string::npos) << r.out;
  // Nothing half-written: no file "a", and what arrived is kept to be continued.
  EXPECT_FALSE(std::filesystem::exists(site.client + "/a"));
  for (const auto& e : std::filesystem::directory_iterator(site.client)) {
    const std::string name = e.path().filename().string();
    if (!name.ends_with(".part")) continue;
    EXPECT_EQ(name.size(), std::string("a.").size() + 32 + std::string(".part").size()) << name;
    const std::string held = testing::ReadFile(e.path().string());
    EXPECT_TRUE(!held.empty() && std::string(1000, 'a').starts_with(held)) << name << ": " << held.size() << " bytes";
  }
}

// Ctrl+C on the terminal stops a running download: the interrupted code, the cancelled
// message, and an error line that says so in a word.
TEST(Headless, CtrlCCancels) {
  if (!buildUsesTheDemoKey()) GTEST_SKIP() << "this build trusts another publishing key";
  Published site;
  site.Publish("live", "7", {{"a", std::string(100000, 'a')}});
  site.Manifest({"--entry", "live,selectable", "--version", "live=7=" + site.FileList("7") + "=live"});
  site.server.Serve("/pub/7/files/a", {.body = std::string(100000, 'a'), .stallAfterBytes = 1000});
  auto partArrived = [&] {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(site.client, ec)) {
      if (e.path().filename().string().ends_with(".part")) return true;
    }
    return false;
  };
#ifdef _WIN32
  // From a console program: the launcher attaches to its console, keeps the output
  // redirected to files, and takes the console's Ctrl+C.
  auto r = testing::RunInConsole(site.Argv({}), site.Env(), partArrived);
  EXPECT_EQ(r.exitCode, 130) << r.out << r.err;
  EXPECT_NE(r.out.find("\nThe download was cancelled.\n"), std::string::npos) << r.out;
  EXPECT_TRUE(r.err.ends_with("error: cancelled\n")) << r.err;
#else
  auto r = RunOnTerminal(site.Argv({}), site.Env(), partArrived);
  EXPECT_EQ(r.exitCode, 130) << r.out;
  EXPECT_NE(r.out.find("\nThe download was cancelled.\r\n"), std::string::npos) << r.out;
  EXPECT_TRUE(r.out.ends_with("error: cancelled\r\n")) << r.out;
#endif
  EXPECT_FALSE(std::filesystem::exists(site.client + "/a"));
}

// A run killed while a file arrives (a crash, a power cut) leaves the bytes that arrived
// in a kept part; the next run asks the server for the rest only, with the first
// answer's validator, and installs the file whole.
TEST(Headless, AKilledRunsDownloadIsContinuedByTheNextRun) {
  if (!buildUsesTheDemoKey()) GTEST_SKIP() << "this build trusts another publishing key";
  Published site;
  std::string content(200000, '\0');
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>('a' + i * 7 % 26);
  constexpr size_t kCut = 120000;
  site.Publish("live", "7", {{"a", content}});
  site.Manifest({"--entry", "live,selectable", "--version", "live=7=" + site.FileList("7") + "=live"});
  std::mutex mu;
  std::vector<std::pair<std::string, std::string>> asked;  // Range and If-Range of each request
  std::atomic<bool> cut{true};
  site.server.Handle("/pub/7/files/a", [&](const testing::HttpsServer::Request& req) {
    {
      std::lock_guard lock(mu);
      asked.emplace_back(req.Header("Range"), req.Header("If-Range"));
    }
    testing::HttpsServer::Reply r{.body = content, .headers = {{"ETag", "\"v7\""}},
                                  .contentType = "application/octet-stream"};
    if (cut) {
      r.stallAfterBytes = kCut;  // then nothing more, until the run is killed
    } else if (const std::string range = req.Header("Range"); range.starts_with("bytes=")) {
      const size_t from = std::stoul(range.substr(6));
      r.status = 206;
      r.body = content.substr(from);
      r.headers.emplace_back("Content-Range", "bytes " + std::to_string(from) + "-" +
                                                  std::to_string(content.size() - 1) + "/" +
                                                  std::to_string(content.size()));
    }
    return r;
  });
  auto keptBytes = [&]() -> size_t {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(site.client, ec)) {
      if (e.path().filename().string().ends_with(".part")) return ReadFile(e.path().string()).size();
    }
    return 0;
  };
  const std::string output = site.dir / "killed.out";
  ScopedEnv env(site.Env());
  const auto pid = testing::StartKillable(site.Argv({}), output);
  ASSERT_GT(pid, 0);
  for (int i = 0; i < 400 && keptBytes() < kCut; ++i) std::this_thread::sleep_for(25ms);
  testing::Kill(pid);
  ASSERT_TRUE(testing::Wait(pid));
  ASSERT_EQ(keptBytes(), kCut) << ReadFile(output);
  EXPECT_FALSE(std::filesystem::exists(site.client + "/a"));

  cut = false;
  auto next = site.Launch({});
  ASSERT_EQ(next.exitCode, 0) << next.out << next.err;
  EXPECT_TRUE(ReadFile(site.client + "/a") == content) << "a is not the published file";
  EXPECT_EQ(keptBytes(), 0u) << "the part is gone once the file is in place";
  EXPECT_NE(next.err.find("continuing a partial download path=a from=" + std::to_string(kCut)), std::string::npos)
      << next.err;
  std::lock_guard lock(mu);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].first, "");
  EXPECT_EQ(asked[1].first, "bytes=" + std::to_string(kCut) + "-");
#ifdef _WIN32
  // The validator is kept in a named stream of the part, which a volume without them
  // (FAT, Wine's folders) does not hold: the rest is then asked for without it.
  EXPECT_TRUE(asked[1].second == "\"v7\"" || asked[1].second.empty()) << asked[1].second;
#else
  EXPECT_EQ(asked[1].second, "\"v7\"");
#endif
}

// --MaxDownloadRate holds every download together to the rate: 300 KiB at 100 KiB/s take
// at least about 3 s (the limit lets a tenth of a second's worth through at once).
TEST(Headless, TheDownloadRateLimitHolds) {
  if (!buildUsesTheDemoKey()) GTEST_SKIP() << "this build trusts another publishing key";
  Published site;
  site.Publish("live", "7", {{"a", std::string(100 << 10, 'a')}, {"b", std::string(100 << 10, 'b')},
                             {"c", std::string(100 << 10, 'c')}});
  site.Manifest({"--entry", "live,selectable", "--version", "live=7=" + site.FileList("7") + "=live"});
  const auto start = std::chrono::steady_clock::now();
  auto r = site.Launch({"--MaxDownloadRate=100K", "--DownloadParallelism=3"});
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("checked 3, downloaded 3, deleted 0 in "), std::string::npos) << r.out;
  EXPECT_GE(took, 2700ms);
}

// A client folder whose name the system's legacy code page cannot hold (Cyrillic here)
// reaches the launcher whole: Windows gives it through the wide command line.
TEST(Headless, AClientFolderOfAnyName) {
  if (!buildUsesTheDemoKey()) GTEST_SKIP() << "this build trusts another publishing key";
  Published site;
  site.client = site.dir / "Клиент ü";
  site.Publish("live", "7", {{"a", "one"}});
  site.Manifest({"--entry", "live,selectable", "--version", "live=7=" + site.FileList("7") + "=live"});
  auto r = site.Launch({});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(r.out.starts_with("client directory: " + site.client + "\n")) << r.out;
  EXPECT_NE(r.out.find("checked 1, downloaded 1, deleted 0 in "), std::string::npos) << r.out;
}

// A disk that fills while the files arrive (here: a file system out of inodes, though
// its bytes passed the free-space check) says so, as the window does, with its hint.
TEST(Headless, ADiskThatFillsWhileDownloadingSaysSo) {
#ifdef _WIN32
  GTEST_SKIP() << "Linux only: a small file system is mounted with unshare and tmpfs";
#endif
  if (!buildUsesTheDemoKey()) GTEST_SKIP() << "this build trusts another publishing key";
  namespace fs = std::filesystem;
  if (!fs::exists("/usr/bin/unshare")) GTEST_SKIP() << "no unshare command to make a mount namespace";
  Published site;
  site.Publish("live", "7", {{"a", std::string(5000, 'a')}, {"b", std::string(5000, 'b')}, {"c", "c"}});
  site.Manifest({"--entry", "live,selectable", "--version", "live=7=" + site.FileList("7") + "=live"});
  fs::create_directories(site.client);
  // Room for the folder itself, the log's folder and file, and one file being downloaded.
  std::vector<std::string> argv = {"/usr/bin/unshare", "--mount", "--propagation", "private", "/bin/sh", "-c",
                                   "mount -t tmpfs -o size=4m,nr_inodes=4 tmpfs \"$0\" || exit 97; exec \"$@\"",
                                   site.client};
  for (const std::string& a : site.Argv({"--DownloadParallelism=1"})) argv.push_back(a);
  auto r = testing::Run(argv, site.Env());
  if (r.exitCode == 97) GTEST_SKIP() << "cannot mount a file system here: " << r.err;
  EXPECT_EQ(r.exitCode, 4) << r.out << r.err;
  EXPECT_NE(r.out.find("\n\nThe device ran out of free space while the files were downloading.\n"
                       "Free some space on the device, then try again.\nchecked 3, downloaded "),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("Failed to check files!"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace vxo
