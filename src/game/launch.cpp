#include "game/launch.h"

#include "base/filepath.h"
#include "base/fmt.h"
#include "game/spawn.h"
#include "platform/files.h"

namespace vxo::game {

std::vector<std::string> LaunchArgs::CommandLine() const {
  // Each string becomes one argument of the process, so a value with spaces needs no quoting.
  std::vector<std::string> out = {"account=" + Account, "password=" + Password};
  if (!IP.empty()) out.push_back("ip=" + IP);
  return out;
}

std::string LaunchArgs::Redacted() const {
  return Sprintf("account=<%d chars> password=<%d chars> ip=%s", Account.size(), Password.size(), IP);
}

LaunchArgs ArgsFromLogin(const LoginResult& login) {
  return LaunchArgs{login.AuthProviderCode, login.AuthnToken, login.ServerIP};
}

namespace {

// %w keeps kFilesMissing recognisable with Is() while the text names the file.
vxo::Error missing(std::string_view what) { return Errorf("%w: %s", kFilesMissing, what); }

// The language's localisation file becomes "Localization.ini"; languages without one
// leave the folder alone.
Result<void> switchLocalization(const std::string& systemDir, const std::string& lang) {
  static constexpr std::pair<std::string_view, std::string_view> kFiles[] = {{"en", "Localization-e.ini"},
                                                                            {"ru", "Localization-ru.ini"}};
  std::string_view chosen;
  for (const auto& [code, file] : kFiles) {
    if (code == lang) chosen = file;
  }
  if (chosen.empty()) return {};
  for (const auto& [code, file] : kFiles) {
    if (!platform::Exists(filepath::Join({systemDir, file}))) return Fail(missing(file));
  }
  auto content = platform::ReadFile(filepath::Join({systemDir, chosen}));
  if (!content) return Fail(missing(chosen));
  if (auto w = platform::WriteFile(filepath::Join({systemDir, "Localization.ini"}), *content, platform::Permissions::Normal); !w) {
    return Fail(Errorf("game: writing Localization.ini: %w", w.error()));
  }
  return {};
}

}  // namespace

Result<PreparedGame> Prepare(const std::string& systemDir, const std::string& exeName, bool multiLang,
                             const std::string& lang) {
  PreparedGame g{filepath::Join({systemDir, exeName}), systemDir};
  // Only existence is checked; a file that cannot be executed fails later, in Start.
  if (!platform::Exists(g.exePath)) return Fail(missing(g.exePath));
  if (multiLang) {
    if (auto r = switchLocalization(systemDir, lang); !r) return Fail(r);
  }
  return g;
}

Result<Launch> PreparedGame::Start(const LaunchArgs& args) const { return startProcess(exePath, args.CommandLine(), dir); }

Result<Launch> PreparedGame::StartWithoutToken() const { return startProcess(exePath, {}, dir); }

Result<bool> InstallVcredistOnce(const std::string& systemDir, bool installed) {
  std::string installer = filepath::Join({systemDir, "vcredist_x86.exe"});
  // True means only that the installer was started; its exit code is not looked at.
  if (installed || !platform::Exists(installer)) return false;
  auto started = startProcess(installer, {"/Q"}, systemDir);
  if (!started) return Fail(started);
  return true;
}

}  // namespace vxo::game
