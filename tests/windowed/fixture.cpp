/*
 * Runs programs as child processes and drives a windowed launcher through its log file and its X
 * window. SetUp brings up the X server and private folders, and Start must come before anything
 * that uses the launcher. Start notes the log's size and Log cuts what lies before it, so
 * WaitForLog and Press count only the current run's records. WaitUntil is the polling loop beneath
 * these waits and Process::wait, and Process::running records the exit status.
 */
#include "windowed/fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <thread>

#include "manifest/sign.h"

extern char** environ;

namespace vxo::e2e {

using testing::ReadFile;

bool BuildUsesTheDemoKey() {
  return ReadFile(FIXTURES "/demo-signing.pub").starts_with(manifest::EmbeddedPublicKeyText());
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  // The condition is tested before the clock, so it gets a try even with a zero limit; the last
  // sleep can overrun the limit by some 50 ms.
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

std::string LineWith(const std::string& text, const std::string& what, size_t nth) {
  size_t p = text.find(what);
  // The search resumes one character after the last hit, so two hits on one line count separately
  // and give the same line for different `nth`.
  for (; p != std::string::npos && nth > 0; --nth) p = text.find(what, p + 1);
  if (p == std::string::npos) return {};
  const size_t start = text.rfind('\n', p);
  const size_t end = text.find('\n', p);
  // In "ab\ncd\nef", looking for "cd" gives start 2 and end 5, so 2 characters from 3. With no
  // newline before the hit, start is npos, the largest size_t, and end - start - 1 wraps round to
  // end.
  return text.substr(start == std::string::npos ? 0 : start + 1, end == std::string::npos ? end : end - start - 1);
}

Process::Process(const std::vector<std::string>& argv, const std::map<std::string, std::string>& overrides,
                 const std::string& outDir)
    : out_(outDir + "/out"), err_(outDir + "/err") {
  // A map lets an override replace an inherited entry, not add a second one of the same name. The
  // split is at the first '=', so "A=b=c" gives A the value "b=c".
  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string kv = *e;
    if (size_t eq = kv.find('='); eq != std::string::npos) env[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  for (const auto& [k, v] : overrides) {
    if (v.empty()) {
      env.erase(k);
    } else {
      env[k] = v;
    }
  }
  std::vector<std::string> envText;
  for (const auto& [k, v] : env) envText.push_back(k + "=" + v);
  // These hold bare pointers into argv and envText, which must not change from here to the fork.
  // Building them beforehand leaves the child only system calls to make.
  std::vector<char*> args, envp;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (auto& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);
  // O_CLOEXEC closes these descriptors at execve, while the copies dup2 puts on stdout and stderr
  // stay open. O_TRUNC makes a second Process with the same outDir wipe the first one's output.
  int out = ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  int err = ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    ::execve(args[0], args.data(), envp.data());
    ::_exit(127);
  }
  ::close(out);
  ::close(err);
}

Process::~Process() {
  if (running()) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

bool Process::running() {
  // A child can be reaped only once, so its status is kept and later calls answer from it.
  if (status_) return false;
  int st = 0;
  if (::waitpid(pid_, &st, WNOHANG) != pid_) return true;
  status_ = st;
  return false;
}

void Process::signal(int sig) const { ::kill(pid_, sig); }

std::optional<int> Process::wait(std::chrono::milliseconds limit) {
  if (!WaitUntil([this] { return !running(); }, limit)) return std::nullopt;
  return WIFEXITED(*status_) ? WEXITSTATUS(*status_) : -1;
}

std::string Process::stdoutText() const { return ReadFile(out_); }

std::string Process::output() const { return "stdout:\n" + ReadFile(out_) + "\nstderr:\n" + ReadFile(err_); }

void WindowedLauncherTest::SetUp() {
  if (!BuildUsesTheDemoKey()) GTEST_SKIP() << "this build trusts another publishing key";
  auto started = testing::XServer::Start({.compositor = true});
  ASSERT_TRUE(started) << started.error().Message();
  x = std::move(*started);
  for (const char* folder : {"home", "runtime"}) {
    std::filesystem::create_directories(dir / folder);
    std::filesystem::permissions(dir / folder, std::filesystem::perms::owner_all);
  }
}

void WindowedLauncherTest::PublishTo(const std::string& site, const std::string& baseURL) {
  const std::string src = dir / "src";
  // Starting from an empty tree keeps files that have since left `published` out of the new
  // publication.
  std::filesystem::remove_all(src);
  testing::WriteTree(src, published);
  RunTool({PUBLISH, "files", "--key", kDemoKey, "--client", src, "--out", site, "--base-url", baseURL, "--type",
           "live", "--version", "7"});
  RunTool({PUBLISH, "manifest", "--key", kDemoKey, "--out", site + "/manifest.json", "--entry", "live,selectable",
           "--version", "live=7=" + baseURL + "/7/files_list.json=live"});
}

void WindowedLauncherTest::RunTool(const std::vector<std::string>& argv) {
  Process tool(argv, {}, dir.path());
  auto code = tool.wait();
  ASSERT_EQ(code, 0) << tool.output();
}

void WindowedLauncherTest::Start(const std::vector<std::string>& extra) {
  logStart = ReadFile(LogPath()).size();
  std::vector<std::string> argv = {program};
  if (!selfUpdate) argv.push_back("--NoSelfUpdate");
  argv.insert(argv.end(), {"--Theme=VXOstrel", "--MinimalExpectedClientFilesCount=0", "--LaunchPath=" + client,
                           "--ManifestURL=" + manifestURL});
  argv.insert(argv.end(), extra.begin(), extra.end());
  const std::string outDir = dir / ("run" + std::to_string(++runs));
  std::filesystem::create_directories(outDir);
  // The empty proxy values make Process drop those variables, so a proxy set on the machine is not
  // passed on. `environment` is applied afterwards and wins over these defaults.
  std::map<std::string, std::string> env = {{"DISPLAY", x->Display()},
                                             {"SSL_CERT_FILE", caFile},
                                             {"HOME", dir / "home"},
                                             {"XDG_CACHE_HOME", dir / "cache"},
                                             {"XDG_CONFIG_HOME", dir / "config"},
                                             {"XDG_DATA_HOME", dir / "data"},
                                             {"XDG_RUNTIME_DIR", dir / "runtime"},
                                             {"HTTPS_PROXY", ""},
                                             {"https_proxy", ""}};
  for (const auto& [k, v] : environment) env[k] = v;
  // The new process starts before the assignment destroys the old one, so an earlier run should
  // have ended by now or the two overlap.
  launcher = std::make_unique<Process>(argv, env, outDir);
}

std::string WindowedLauncherTest::Log() const {
  std::string all = ReadFile(LogPath());
  return all.size() < logStart ? all : all.substr(logStart);  // a rotated log starts over
}

::testing::AssertionResult WindowedLauncherTest::WaitForLog(const std::string& what, int times) {
  bool ended = false;
  bool seen = WaitUntil([&] {
    // The log is checked before the process, so enough records mean success even if the launcher
    // has ended since.
    if (testing::Count(Log(), what) >= times) return true;
    ended = !launcher->running();
    return ended;
  });
  if (seen && !ended) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << (ended ? "the launcher ended" : "timed out") << " waiting for \"" << what
                                       << "\" ×" << times << "\nlog:\n"
                                       << Log() << "\n"
                                       << launcher->output();
}

::testing::AssertionResult WindowedLauncherTest::Press(Point at, const std::string& logged) {
  auto window = x->FindWindow(kWindowClass, kLimit);
  if (!window) return ::testing::AssertionFailure() << "no launcher window: " << window.error().Message();
  // Counting first keeps an older record of the same text from passing as the answer to this
  // click: with 1 already there, 2 are needed.
  const int before = testing::Count(Log(), logged);
  for (int attempt = 0; attempt < 10; ++attempt) {
    auto clicked = x->Click(*window, at.x, at.y);
    if (!clicked) return ::testing::AssertionFailure() << "click: " << clicked.error().Message();
    if (WaitUntil([&] { return testing::Count(Log(), logged) > before || !launcher->running(); }, 3s)) {
      // The wait also ends when the launcher exits, and a click that closes it may both log and
      // exit, so the log decides. An exit without the record stops the retries.
      if (testing::Count(Log(), logged) > before) return ::testing::AssertionSuccess();
      break;
    }
  }
  return ::testing::AssertionFailure() << "clicking (" << at.x << "," << at.y << ") never logged \"" << logged
                                       << "\"\nlog:\n"
                                       << Log() << "\n"
                                       << launcher->output();
}

::testing::AssertionResult WindowedLauncherTest::Click(Point at) {
  auto window = x->FindWindow(kWindowClass, kLimit);
  if (!window) return ::testing::AssertionFailure() << "no launcher window: " << window.error().Message();
  if (auto clicked = x->Click(*window, at.x, at.y); !clicked) {
    return ::testing::AssertionFailure() << "click: " << clicked.error().Message();
  }
  return ::testing::AssertionSuccess();
}

testing::XServer::Shot WindowedLauncherTest::SteadyShot(Point rest) {
  auto window = x->FindWindow(kWindowClass, kLimit);
  if (!window) return {};
  auto geometry = x->WindowGeometry(*window);
  if (!geometry || !x->MouseMove(*window, rest.x, rest.y)) return {};
  auto take = [&] {
    auto shot = x->Screenshot(geometry->x, geometry->y, geometry->width, geometry->height);
    return shot ? std::move(*shot) : testing::XServer::Shot{};
  };
  testing::XServer::Shot last = take();
  // Two equal shots 250 ms apart count as steady. After 20 differing ones, at least 5 s, the
  // latest is returned anyway, so a result does not prove the window came to rest.
  for (int i = 0; i < 20; ++i) {
    std::this_thread::sleep_for(250ms);
    testing::XServer::Shot next = take();
    if (next.rgba == last.rgba) break;
    last = std::move(next);
  }
  return last;
}

void WindowedLauncherTest::Terminate() {
  launcher->signal(SIGTERM);
  auto code = launcher->wait();
  // wait() gives -1 for a process killed by a signal, so 0 requires the launcher to catch SIGTERM
  // and exit by itself.
  EXPECT_EQ(code, 0) << "log:\n" << Log() << launcher->output();
  EXPECT_NE(Log().find("asked to stop by a signal"), std::string::npos) << Log();
}

void WindowedLauncherTest::ExpectClient(bool complete) const {
  testing::Files tree = testing::ReadTree(client);
  std::erase_if(tree, [](const auto& kv) { return kv.first.starts_with("System/updater.log"); });
  static const std::regex kKeptPart(R"((.+)\.[0-9a-f]{32}\.part)");
  for (const auto& [path, content] : tree) {
    auto it = published.find(path);
    std::smatch part;
    // For "Data/a.pak.<32 hex digits>.part", part[1] is "Data/a.pak", which must be published. An
    // empty part passes, since every string starts with an empty one. With `complete`, such a file
    // is reported as not published.
    if (it == published.end() && !complete && std::regex_match(path, part, kKeptPart) &&
        published.contains(part[1].str())) {
      EXPECT_TRUE(published.at(part[1].str()).starts_with(content)) << path << " is not the start of its file";
    } else if (it == published.end()) {
      ADD_FAILURE() << "not published: " << path;
    } else {
      EXPECT_TRUE(content == it->second) << path << " differs from the published file (" << content.size()
                                         << " bytes, published " << it->second.size() << ")";
    }
  }
  // The loop above visits only files on disk, so missing ones need this second pass.
  if (complete) {
    for (const auto& [path, content] : published) EXPECT_TRUE(tree.contains(path)) << "missing: " << path;
  }
}

}  // namespace vxo::e2e
