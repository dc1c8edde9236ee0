// One update run of the launcher's engine to a published version, timed, with the
// process's peak resident memory:
//   bench_update_run CAFILE PUBKEYHEX FILELIST_URL ROOT [--full-check]
//                    [--hash-workers N] [--download-workers N] [--max-rate BYTES_PER_S]
// (--max-rate: 0, the default, is the launcher's "no limit"; below 0 runs without the
// limit's object at all)
//   → "checked <n> downloaded <n> bytes <b> in <s> s, cpu <s> s, peak resident <m> MB"
// (cpu: user and system time of the whole process; peak resident: getrusage's maxrss)
// CAFILE is trusted as the compiled-in bundle and PUBKEYHEX is the signing key. Nothing
// is recorded as installed, so the run is a fresh install (or, with an intact ROOT, a
// check of every file). Exits 1 with the error when the run fails.
// bench/update_vs_peers runs it beside sha512sum, aria2c and xz.
#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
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

int usage() {
  std::fprintf(stderr,
               "usage: bench_update_run CAFILE PUBKEYHEX FILELIST_URL ROOT [--full-check]\n"
               "                        [--hash-workers N] [--download-workers N] [--max-rate BYTES_PER_S]\n");
  return 2;
}

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

}  // namespace

int main(int argc, char** argv) {
  using namespace vxo;
  if (argc < 5) return usage();
  bool fullCheck = false;
  int hashWorkers = 0, downloadWorkers = 0;  // below 1: the engine's defaults
  long long maxRate = 0;                      // the downloads' rate limit; 0: none; below: no limit at all
  for (int i = 5; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--full-check") {
      fullCheck = true;
    } else if ((arg == "--hash-workers" || arg == "--download-workers") && i + 1 < argc) {
      int n = std::atoi(argv[++i]);
      (arg == "--hash-workers" ? hashWorkers : downloadWorkers) = n;
    } else if (arg == "--max-rate" && i + 1 < argc) {
      maxRate = std::atoll(argv[++i]);
    } else {
      return usage();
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
  options.Target = version;
  options.FullCheck = fullCheck;
  options.HashParallelism = hashWorkers;
  options.DownloadParallelism = downloadWorkers;
  // As the launcher runs it: through a rate limit, which 0 turns off. Below 0, without
  // one (to measure what the limit costs).
  if (maxRate >= 0) options.Limit = std::make_shared<updater::RateLimit>(maxRate);

  updater::RunResult r = engine.Run(Context::Background(), nullptr, options);
  if (r.Err) {
    std::fprintf(stderr, "update run failed: %s\n", r.Err->Message().c_str());
    return 1;
  }
  double s = std::chrono::duration<double>(r.Duration).count();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  double cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  double peakMB = static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB on Linux
  std::printf("checked %d downloaded %d bytes %jd in %.3f s, cpu %.3f s, peak resident %.1f MB\n", r.Checked,
              r.Downloaded, static_cast<intmax_t>(r.BytesDownloaded), s, cpu, peakMB);
  return 0;
}
