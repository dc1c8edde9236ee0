#include "config/settings.h"

#include <algorithm>

#include "base/ascii.h"
#include "base/fmt.h"

namespace vxo::config {
namespace {

constexpr std::string_view kProgressChoices[] = {"text", "json"};
constexpr std::string_view kCompressionChoices[] = {"zstd", "xz", "none"};
constexpr ValueRule kURL{ValueKind::URL};
constexpr ValueRule kURLList{ValueKind::URLList};
constexpr ValueRule kList{ValueKind::List};
// A count that fits an int: the engine's passes per file (it takes 10 for values below 1).
constexpr ValueRule kRetries = WholeIn(INT32_MIN, INT32_MAX);

// The order of app.properties, then the keys only the command line sets. The README's
// table is made from this list (Settings.ReadmeTableIsTheList).
constexpr Setting kSettings[] = {
    {"ManifestURL", "URL list (,)", kURLList, "empty list", "the update server's manifest, with fail-over addresses"},
    {"LauncherManifestURL", "URL list (,)", kURLList, "empty list (self-update off)", "the launcher's own manifest"},
    {"AutoStartUpdate", "bool", kBoolValue, "true", "update as soon as the window opens"},
    {"LoginTokenAPIUrl", "URL", kURL, "empty (no sign-in)", "the sign-in endpoint"},
    {"LoginTokenAllowInsecureHTTP", "bool", kBoolValue, "false", "allow plain HTTP for the sign-in endpoint"},
    {"AcquireLoginTokenTimeout", "ms", kMilliseconds, "15000", "time limit of a sign-in"},
    {"JsonTimeout", "ms", kMilliseconds, "15000", "time limit of each attempt to fetch a document"},
    {"SystemFolderPath", "folder", kTextValue, "System", "the system folder, relative to the client folder"},
    {"GameExeName", "file name", kTextValue, "VX.exe", "the game, in the system folder"},
    {"CloseLauncherIntervalAfterExecutableLaunch", "ms", kMilliseconds, "2000",
     "delay before the launcher closes once the game runs"},
    {"ForceFullCheckTime", "hours", kFullCheckHours, "0 (off)", "a full check when the last one is older than this"},
    {"MultiLangEnabled", "bool", kBoolValue, "false", "offer every language"},
    {"MinimalExpectedClientFilesCount", "integer", kAnyWhole, "0 (off)",
     "fewer files than this in the client folder means a full check"},
    {"UpdaterVersion", "text", kTextValue, "1.0.0", "the launcher's version when the build carries none"},
    {"UpdaterDownloadLink", "URL", kURL, "empty", "where a newer launcher can be downloaded"},
    {"DeleteSettingFileList", "list (;)", kList, "empty list",
     "setting files that a repair deletes, relative to the client folder"},
    {"EnableFileGuard", "bool", kBoolValue, "false", "check the guarded files before starting the game"},
    {"Title", "text", kTextValue, "Auto Updater", "the window's title"},
    {"DownloadParallelism", "integer", kWorkers, "6", "parallel downloads, 1 to 1024"},
    {"MaxDownloadRate", "bytes/s", {ValueKind::ByteRate}, "0 (no limit)",
     "all downloads together: a number with an optional K, M or G (of 1024; also KB, MiB, /s), e.g. 2M or 500K"},
    {"PreferredCompression", "zstd, xz or none", {ValueKind::Choice, 0, 0, kCompressionChoices}, "zstd",
     "the kind of download source tried first where a file has several (then zstd, xz, uncompressed); none: "
     "uncompressed first"},
    {"ChunkedDownloads", "bool", kBoolValue, "true",
     "fetch only the changed chunks of a file that publishes a chunk index (range requests); false: download "
     "such files whole"},
    {"HashParallelism", "integer", kWorkers, "the number of processors", "parallel checks, 1 to 1024"},
    {"InsecureTLSFallback", "bool", kBoolValue, "false", "accept certificates that cannot be verified (logged)"},
    {"SelfUpdateEnabled", "bool", kBoolValue, "true", "let the launcher update itself"},
    {"LogUploadApiEndpoint", "URL, plain or base64", {ValueKind::Endpoint}, "the build's VXOSTREL_LOG_UPLOAD_ENDPOINT",
     "where F8 sends the log"},
    {"Headless", "bool", kBoolValue, "false", "run one update in the console, without a window"},
    {"Progress", "text or json", {ValueKind::Choice, 0, 0, kProgressChoices}, "text",
     "console progress: text for people, json for one JSON object a line"},
    {"Verbose", "bool", kBoolValue, "false",
     "console mode: every log record on stderr (on a terminal: warnings and errors only)"},
    {"CleanupOld", "path", kTextValue, "empty", "a replaced launcher executable to delete"},
    {"NoSelfUpdate", "bool", kBoolValue, "false", "skip the self-update for this run"},
    {"FullCheck", "bool", kBoolValue, "false", "check every published file"},
    {"SaveState", "bool", kBoolValue, "false", "console mode: read and record the installed version"},
    {"Language", "language code", kTextValue, "the first enabled language", "the interface language"},
    {"Theme", "theme name", kTextValue, "the calendar chooses", "the theme"},
    {"VersionType", "entry type", kTextValue, "the first selectable entry", "the content to install"},
    {"UseTestVersion", "bool", kBoolValue, "false", "install the test version where one is published"},
    {"LaunchPath", "folder", kTextValue, "the executable's folder (links resolved)", "the client folder"},
    {"CheckFilesTaskDownloadFileMaxRetry", "integer", kRetries, "10", "download passes per file (below 1: 10)"},
    {"help", "bool", kBoolValue, "false", "print the settings and the values in effect, then exit"},
};

// Whether a key's value is kept out of logs and messages.
bool isSecretKey(std::string_view key) {
  std::string lower = ascii::ToLower(key);
  return lower.find("pass") != std::string::npos || lower.find("token") != std::string::npos ||
         lower.find("secret") != std::string::npos;
}

std::string markdownCell(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '|') out += '\\';
    out += c;
  }
  return out;
}

// Edits (insert, delete, replace) between two keys, letter case ignored.
size_t distance(std::string_view a, std::string_view b) {
  // One row of the edit-distance table is enough: after round i, row[j] holds the edits between
  // the first i characters of `a` and the first j of `b`.
  std::vector<size_t> row(b.size() + 1);
  // Row zero: building j characters from nothing takes j insertions.
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    // Keeps the previous row's value at j - 1, which the loop overwrites before the replace step
    // needs it.
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t above = row[j];
      size_t same = ascii::Lower(a[i - 1]) == ascii::Lower(b[j - 1]) ? 0 : 1;
      // In order: drop a character of `a`, insert one of `b`, or replace, which is free when the
      // letters match apart from case.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + same});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

// The table has static storage, so the returned span stays valid for the program's life.
std::span<const Setting> Settings() { return kSettings; }

const Setting* FindSetting(std::string_view name) {
  auto it = std::ranges::find(kSettings, name, &Setting::name);
  return it == std::end(kSettings) ? nullptr : &*it;
}

std::string ArgProblem::Message() const {
  if (!Unknown()) return Sprintf("the value %q of --%s %s", value, key, reason);
  if (closest) return Sprintf("unknown setting %q on the command line; did you mean %q?", key, *closest);
  return Sprintf("unknown setting %q on the command line (--help lists every setting)", key);
}

std::vector<ArgProblem> CheckArgs(const Properties& given) {
  std::vector<ArgProblem> problems;
  for (const auto& [key, value] : given) {
    ArgProblem p{key, isSecretKey(key) ? "<redacted>" : value, std::nullopt, "", ValueKind::Text};
    if (const Setting* known = FindSetting(key)) {
      auto reason = Malformed(known->rule, value);
      if (!reason) continue;
      p.reason = std::move(*reason);
      p.kind = known->rule.kind;
    } else {
      // The closest name within a third of its length (a case slip counts as nothing).
      size_t best = key.size() / 3 + 1;
      for (const Setting& s : kSettings) {
        size_t d = distance(key, s.name);
        if (d < best) {
          best = d;
          p.closest = std::string(s.name);
        }
      }
    }
    problems.push_back(std::move(p));
  }
  return problems;
}

Result<void> CheckCommandLine(std::span<const std::string> args) {
  auto given = ParseArgs(args);
  if (!given) return Fail(given);
  std::string text;
  for (const ArgProblem& p : CheckArgs(*given)) {
    if (!text.empty()) text += '\n';
    text += p.Message();
  }
  if (!text.empty()) return Fail(Error(text));
  return {};
}

std::string Usage(const Properties& compiledIn) {
  std::string out =
      "Usage: vxostrel-launcher [--Key=value ...]\n"
      "\n"
      "Without --Headless the launcher opens its window; with it, it updates the client folder\n"
      "once in the console. Every setting below can be given as --Key=value (--Key alone means\n"
      "true); the value in brackets is the one in effect without the command line. The console\n"
      "mode refuses a setting it does not know and a malformed value; the window logs them.\n"
      "\n";
  for (const Setting& s : kSettings) {
    auto it = compiledIn.find(s.name);
    std::string value = it != compiledIn.end() && !it->second.empty() ? " [" + it->second + "]" : "";
    out += Sprintf("  --%s (%s)%s\n      %s; default: %s\n", s.name, s.type, value, s.meaning, s.def);
  }
  return out;
}

std::string MarkdownTable(const Properties& compiledIn) {
  std::string out = "| Key | Type | Compiled-in | Default | Meaning |\n|---|---|---|---|---|\n";
  for (const Setting& s : kSettings) {
    auto it = compiledIn.find(s.name);
    std::string value = it != compiledIn.end() && !it->second.empty() ? "`" + it->second + "`" : "-";
    out += Sprintf("| `%s` | %s | %s | %s | %s |\n", s.name, markdownCell(s.type), markdownCell(value),
                   markdownCell(s.def), markdownCell(s.meaning));
  }
  return out;
}

std::vector<std::string> RedactArgs(std::span<const std::string> args) {
  std::vector<std::string> out;
  out.reserve(args.size());
  for (const std::string& a : args) {
    size_t eq = a.find('=');
    bool secret = eq != std::string::npos && isSecretKey(std::string_view(a).substr(0, eq));
    out.push_back(secret ? a.substr(0, eq) + "=<redacted>" : a);
  }
  return out;
}

}  // namespace vxo::config
