// One update run of the launcher's engine to a published version, timed, with the
// process's peak resident memory:
//   bench_update_run CAFILE PUBKEYHEX FILELIST_URL ROOT [--full-check]
//                    [--hash-workers N] [--download-workers N] [--max-rate BYTES_PER_S]
//                    [--current-version NAME [--current-list URL]] [--no-chunks]
// (--max-rate: 0, the default, is the launcher's "no limit"; below 0 runs without the
// limit's object at all)
//   → "checked <n> downloaded <n> bytes <b> in <s> s, cpu <s> s, peak resident <m> MB,
//      check phase <s> s"
// (cpu: user and system time of the whole process; peak resident: getrusage's maxrss, on
// Windows the peak working set; check phase: from the check's first amounts to its last
// status, without the file list's fetch before it)
// CAFILE is trusted as the compiled-in bundle and PUBKEYHEX is the signing key. Nothing
// is recorded as installed, so the run is a fresh install (or, with an intact ROOT, a
// check of every file), unless --current-version names the installed version: the
// published one's name makes it the run of a start where nothing changed (the list is
// fetched and verified, no file is looked at); with --current-list, the address of that
// version's list, the run is an incremental update from it (both lists fetched, only the
// files that changed between them looked at). --no-chunks turns chunked downloads off.
// Exits 1 with the error when the run fails.
// bench/update_vs_peers runs it beside sha512sum, aria2c and xz; bench/update_windows_vs_linux
// runs the Windows build of it under Wine beside the Linux one.
#ifdef _WIN32
#include <windows.h>
#include <psapi.h>
#else
#include <sys/resource.h>
#endif

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>

#include "base/context.h"
#include "logging/logger.h"
#include "manifest/sign.h"
#include "netclient/netclient.h"
#include "updater/rate_limit.h"
#include "updater/updater.h"

namespace {

int printUsage() {
  std::fprintf(stderr,
               "usage: bench_update_run CAFILE PUBKEYHEX FILELIST_URL ROOT [--full-check]\n"
               "                        [--hash-workers N] [--download-workers N] [--max-rate BYTES_PER_S]\n"
               "                        [--current-version NAME [--current-list URL]] [--no-chunks]\n");
  return 2;
}

struct Usage {
  double cpu = 0;     // user and system seconds
  double peakMB = 0;  // peak resident memory
};

#ifdef _WIN32
Usage usage() {
  Usage u;
  FILETIME created, ended, kernel, user;
  auto seconds = [](const FILETIME& t) {
    return static_cast<double>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
  };
  if (::GetProcessTimes(::GetCurrentProcess(), &created, &ended, &kernel, &user)) u.cpu = seconds(kernel) + seconds(user);
  PROCESS_MEMORY_COUNTERS memory{};
  if (::GetProcessMemoryInfo(::GetCurrentProcess(), &memory, sizeof memory)) {
    u.peakMB = static_cast<double>(memory.PeakWorkingSetSize) / (1024.0 * 1024.0);
  }
  return u;
}
#else
double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

Usage usage() {
  rusage r{};
  getrusage(RUSAGE_SELF, &r);
  return {seconds(r.ru_utime) + seconds(r.ru_stime), static_cast<double>(r.ru_maxrss) / 1024.0};  // maxrss: KiB
}
#endif

// When the check phase starts (its first amounts, from a worker) and ends (its last
// status, "check.succeeded": the key itself, as the engine has no texts here).
class PhaseClock final : public vxo::updater::Reporter {
 public:
  using Clock = std::chrono::steady_clock;
  void Progress(double) override {}
  void Status(const std::string& text) override {
    if (text == "check.succeeded") end_ = Clock::now();
  }
  void Report(const vxo::updater::Amounts& a) override {
    if (a.phase == vxo::updater::Amounts::Phase::Check) std::call_once(started_, [&] { start_ = Clock::now(); });
  }
  double Seconds() const { return end_ > start_ ? std::chrono::duration<double>(end_ - start_).count() : 0; }

 private:
  std::once_flag started_;
  Clock::time_point start_{}, end_{};
};

}  // namespace

int main(int argc, char** argv) {
  using namespace vxo;
  if (argc < 5) return printUsage();
  bool fullCheck = false;
  int hashWorkers = 0, downloadWorkers = 0;  // below 1: the engine's defaults
  long long maxRate = 0;                      // the downloads' rate limit; 0: none; below: no limit at all
  std::string currentVersion;                 // the installed version as recorded; empty: none
  std::string currentList;                    // that version's file list; empty: not published
  bool chunks = true;
  for (int i = 5; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--full-check") {
      fullCheck = true;
    } else if ((arg == "--hash-workers" || arg == "--download-workers") && i + 1 < argc) {
      int n = std::atoi(argv[++i]);
      (arg == "--hash-workers" ? hashWorkers : downloadWorkers) = n;
    } else if (arg == "--max-rate" && i + 1 < argc) {
      maxRate = std::atoll(argv[++i]);
    } else if (arg == "--current-version" && i + 1 < argc) {
      currentVersion = argv[++i];
    } else if (arg == "--current-list" && i + 1 < argc) {
      currentList = argv[++i];
    } else if (arg == "--no-chunks") {
      chunks = false;
    } else {
      return printUsage();
    }
  }

  std::ifstream caFile(argv[1], std::ios::binary);
  if (!caFile) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 2;
  }
  std::stringstream ca;
  ca << caFile.rdbuf();
  auto key = manifest::DecodeHex(argv[2]);
  if (!key) {
    std::fprintf(stderr, "bad public key %s\n", argv[2]);
    return 2;
  }

  netclient::Settings settings;
  settings.userAgent = "VXOstrel-bench";
  if (downloadWorkers > 0) settings.downloadParallelism = downloadWorkers;
  settings.log = logging::Logger::Discard();
  settings.bundlePem = ca.str();
  settings.systemProxy = netclient::SystemProxy{};
  settings.signingPublicKey = *key;
  auto client = netclient::Client::New(std::move(settings));

  updater::Engine engine{*client, logging::Logger::Discard(), nullptr};
  // Published as .../<version>/files_list.json: the list names that version.
  std::string url = argv[3];
  std::string folder = url.substr(0, url.rfind('/'));
  manifest::Version version{folder.substr(folder.rfind('/') + 1), url, "live"};
  updater::Options options;
  options.Root = argv[4];
  options.Entry = {"bench", true, "", {version}};
  if (!currentList.empty()) options.Entry.Versions.push_back({currentVersion, currentList, "old"});
  options.ChunkedDownloads = chunks;
  options.Target = version;
  options.CurrentVersion = currentVersion;
  options.FullCheck = fullCheck;
  options.HashParallelism = hashWorkers;
  options.DownloadParallelism = downloadWorkers;
  // As the launcher runs it: through a rate limit, which 0 turns off. Below 0, without
  // one (to measure what the limit costs).
  if (maxRate >= 0) options.Limit = std::make_shared<updater::RateLimit>(maxRate);

  PhaseClock clock;
  updater::RunResult r = engine.Run(Context::Background(), &clock, options);
  if (r.Err) {
    std::fprintf(stderr, "update run failed: %s\n", r.Err->Message().c_str());
    return 1;
  }
  double s = std::chrono::duration<double>(r.Duration).count();
  const Usage used = usage();
  const double cpu = used.cpu, peakMB = used.peakMB;
  std::printf("checked %d downloaded %d bytes %jd in %.3f s, cpu %.3f s, peak resident %.1f MB, check phase %.3f s\n",
              r.Checked, r.Downloaded, static_cast<intmax_t>(r.BytesDownloaded), s, cpu, peakMB, clock.Seconds());
  return 0;
}
