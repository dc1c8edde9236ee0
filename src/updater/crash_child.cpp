// The updating process of the crash-consistency test: one run bringing a client folder
// to version "8", which the test kills from outside at a random moment.
//   updater_crash_child ROOT CAFILE PUBKEYHEX FILELIST_URL_V8 [FILELIST_URL_V7]
// Writes "working" to stderr when the run starts on the folder (so that the test can aim
// its kills at the update rather than at start-up), prints the run's reason (empty on
// success) to stdout, and exits 0 on success, 1 on failure.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "manifest/sign.h"
#include "updater/updater.h"

namespace {

using namespace std::chrono_literals;

std::string readFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The first progress after planning (deleting or checking at 0) marks the start.
class Announcer final : public vxo::updater::Reporter {
 public:
  void Progress(double fraction) override {
    if (fraction >= 0 && !told_.exchange(true)) {
      std::fputs("working\n", stderr);
      std::fflush(stderr);  // the C runtime of Windows buffers stderr when it is a file
    }
  }
  void Status(const std::string&) override {}

 private:
  std::atomic<bool> told_{false};
};

}  // namespace

int main(int argc, char** argv) {
  using namespace vxo;
  if (argc != 5 && argc != 6) {
    std::fprintf(stderr, "usage: %s ROOT CAFILE PUBKEYHEX FILELIST_URL_V8 [FILELIST_URL_V7]\n", argv[0]);
    return 2;
  }
  auto key = manifest::DecodeHex(argv[3]);
  std::string ca = readFile(argv[2]);
  if (!key || ca.empty()) {
    std::fprintf(stderr, "bad key or CA file\n");
    return 2;
  }

  netclient::Settings s;
  s.userAgent = "VXOstrelLauncher/test";
  s.log = logging::Logger::Discard();
  s.bundlePem = ca;
  s.systemProxy = netclient::SystemProxy{};
  s.signingPublicKey = *key;
  s.timing.retryDelays = {10ms};
  auto client = netclient::Client::New(std::move(s));

  updater::Engine engine{*client, logging::Logger::Discard(), nullptr};
  engine.timing.passPauseStep = 10ms;
  engine.timing.passPauseCap = 30ms;

  manifest::Version v8{"8", argv[4], "live"};
  updater::Options o;
  o.Root = argv[1];
  o.Entry = {"en", true, "", {v8}};
  if (argc == 6) {
    o.Entry.Versions.push_back({"7", argv[5], ""});
    o.CurrentVersion = "7";  // incremental: changed and new files, and deletes
  }
  o.Target = v8;
  o.DownloadParallelism = 4;
  o.MaxRetries = 3;

  Announcer announcer;
  updater::RunResult r = engine.Run(Context::Background(), &announcer, o);
  std::printf("%s\n", std::string(Text(r.Reason)).c_str());
  if (r.Err) std::fprintf(stderr, "%s\n", r.Err->Message().c_str());
  return r.Err ? 1 : 0;
}
