/*
 * Decides whether the client needs checking and gives the reason as text. The tests run in a fixed
 * order and the first that applies returns, so stored values are consulted before the costlier
 * walk over the client folder. The recorded folder is both read and rewritten here, which shapes
 * the next decision.
 */
#include "app/decide.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "base/ascii.h"
#include "base/fmt.h"
#include "platform/native_path.h"

namespace vxo::app {

namespace fs = std::filesystem;

CheckDecision DecideVersionCheck(const CheckStore& store, const logging::Logger& log, const CheckInputs& in) {
  const std::string recorded = store.ClientFolder();
  if (recorded.empty()) {
    store.SetClientFolder(in.launchPath);
    return {true, true, true, "no client directory is recorded"};
  }
  if (!SamePath(recorded, in.launchPath)) {
    log.Info("the client directory changed", "from", recorded, "to", in.launchPath);
    store.SetClientFolder(in.launchPath);
    return {true, true, false, "the client directory changed"};
  }
  // An interval of zero or less turns this test off. A default time point means no full check is
  // on record, so one is due; with 24 hours, a check exactly 24 hours old is not yet due.
  if (in.interval > std::chrono::hours::zero()) {
    const SystemClock::time_point last = store.LastFullCheck();
    if (last == SystemClock::time_point{} || in.now - last > in.interval) {
      return {true, true, true, "it has been too long since the last full check"};
    }
  }
  if (in.minimumFiles > 0) {
    auto count = in.countFiles ? in.countFiles(in.launchPath) : CountFiles(in.launchPath);
    if (!count) {
      log.Warn("could not count the client files", "error", count.error().Message());
      return {true, true, true, "the client files could not be counted"};
    }
    if (*count < in.minimumFiles) {
      log.Info("the client has fewer files than expected", "found", *count, "expected", in.minimumFiles);
      return {true, true, true, "the client is missing files"};
    }
  }
  if (in.autoStart) return {true, false, true, "checking for updates on startup"};
  return {false, false, false, "automatic updates are switched off"};
}

// Keeps pending folders on a stack instead of recursing. A symbolic link to a folder counts as one
// entry and is not entered, so link cycles cannot trap the walk.
Result<int64_t> CountFiles(const std::string& root) {
  std::error_code ec;
  fs::directory_iterator top(platform::FsPath(root), ec);
  if (ec) return Fail(ErrnoError(Sprintf("reading %s", root), ec.value()));
  int64_t count = 0;
  std::vector<fs::path> folders;
  auto visit = [&](fs::directory_iterator it) {
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
      if (ec) break;
      // A separate error code keeps a failed type query from ending the loop; such an entry counts
      // as a file.
      std::error_code typeErr;
      if (it->is_directory(typeErr) && !it->is_symlink(typeErr)) {
        folders.push_back(it->path());
      } else {
        ++count;
      }
    }
  };
  visit(std::move(top));
  while (!folders.empty()) {
    fs::path dir = std::move(folders.back());
    folders.pop_back();
    fs::directory_iterator it(dir, ec);
    if (!ec) visit(std::move(it));  // an unreadable folder below the root is skipped
  }
  return count;
}

namespace {

// Purely lexical, so links are not resolved: "/opt/game/./" becomes "/opt/game", while the size
// test keeps a lone "/".
std::string cleaned(const std::string& p) {
  std::error_code ec;
  fs::path abs = fs::absolute(platform::FsPath(p), ec);
  if (ec) abs = platform::FsPath(p);
  std::string s = platform::GenericPathText(abs.lexically_normal());
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

}  // namespace

bool SamePath(const std::string& a, const std::string& b) {
  const std::string ca = cleaned(a), cb = cleaned(b);
  return ca == cb || ascii::EqualFold(ca, cb);
}

}  // namespace vxo::app
