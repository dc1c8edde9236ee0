/*
 * Holds the one table of known settings and what is derived from it. UnknownKeys compares a parsed
 * configuration with the table and uses the edit distance to propose a likely name for a mistyped
 * key. Usage prints the same table as help text, filled in with the compiled-in values. RedactArgs
 * doesn't use the table: it masks raw arguments by words found in their keys.
 */
#include "config/settings.h"

#include <algorithm>

#include "base/ascii.h"
#include "base/fmt.h"

namespace vxo::config {
namespace {

// The README's settings table, in its order.
constexpr Setting kSettings[] = {
    {"ManifestURL", "URL list (,)", "the update server's manifest, with fail-over addresses"},
    {"LauncherManifestURL", "URL list (,)", "the launcher's own manifest (empty: no self-update)"},
    {"AutoStartUpdate", "bool", "update as soon as the window opens"},
    {"LoginTokenAPIUrl", "URL", "the sign-in endpoint (empty: no sign-in)"},
    {"LoginTokenAllowInsecureHTTP", "bool", "allow plain HTTP for the sign-in endpoint"},
    {"AcquireLoginTokenTimeout", "ms", "time limit of a sign-in (default 15000)"},
    {"JsonTimeout", "ms", "time limit of each attempt to fetch a document (default 15000)"},
    {"SystemFolderPath", "folder", "the system folder, relative to the client folder (default System)"},
    {"GameExeName", "file name", "the game in the system folder (default VX.exe)"},
    {"CloseLauncherIntervalAfterExecutableLaunch", "ms", "delay before closing once the game runs (default 2000)"},
    {"ForceFullCheckTime", "hours", "a full check after this long (0: off)"},
    {"MultiLangEnabled", "bool", "offer every language"},
    {"MinimalExpectedClientFilesCount", "integer", "fewer files than this means a full check (0: off)"},
    {"UpdaterVersion", "text", "the version when the build carries none (default 1.0.0)"},
    {"UpdaterDownloadLink", "URL", "where a newer launcher can be downloaded"},
    {"DeleteSettingFileList", "list (;)", "setting files that a repair deletes, relative to the client folder"},
    {"EnableFileGuard", "bool", "check the guarded files before starting the game"},
    {"Title", "text", "the window's title (default Auto Updater)"},
    {"DownloadParallelism", "integer", "parallel downloads (default 6)"},
    {"MaxDownloadRate", "bytes/s", "all downloads together, e.g. 2M or 500K (0: no limit, the default)"},
    {"HashParallelism", "integer", "parallel checks (default: the number of processors)"},
    {"InsecureTLSFallback", "bool", "accept certificates that cannot be verified (logged)"},
    {"SelfUpdateEnabled", "bool", "let the launcher update itself"},
    {"LogUploadApiEndpoint", "URL", "where F8 sends the log (default: the build's)"},
    {"Headless", "bool", "run one update in the console, without a window"},
    {"Progress", "text", "console progress: json for one JSON object a line"},
    {"CleanupOld", "path", "a replaced launcher executable to delete"},
    {"NoSelfUpdate", "bool", "skip the self-update for this run"},
    {"FullCheck", "bool", "check every published file"},
    {"SaveState", "bool", "console mode: read and record the installed version"},
    {"Language", "language code", "the interface language (default: the first enabled)"},
    {"Theme", "theme name", "the theme (default: the calendar chooses)"},
    {"VersionType", "entry type", "the content to install (default: the first selectable)"},
    {"UseTestVersion", "bool", "install the test version where one is published"},
    {"LaunchPath", "folder", "the client folder (default: the executable's folder)"},
    {"CheckFilesTaskDownloadFileMaxRetry", "integer", "download passes per file (default 10)"},
    {"help", "bool", "print this text"},
};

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

std::vector<UnknownKey> UnknownKeys(const Properties& props) {
  std::vector<UnknownKey> unknown;
  for (const auto& [key, value] : props) {
    // The match is exact, letter case included, as in Properties. "fullcheck" is therefore
    // unknown, but at distance 0 it gets "FullCheck" proposed.
    auto known = std::find_if(std::begin(kSettings), std::end(kSettings), [&](const Setting& s) { return s.name == key; });
    if (known != std::end(kSettings)) continue;
    // The closest name within a third of its length (a case slip counts as nothing).
    UnknownKey u{key, std::nullopt};
    // One more than the largest distance accepted, since the test below is strict. "Tite" has 4 /
    // 3 + 1 = 2, so "Title" at distance 1 qualifies; a key of one or two letters gets a proposal
    // only for distance 0.
    size_t best = key.size() / 3 + 1;
    for (const Setting& s : kSettings) {
      size_t d = distance(key, s.name);
      // On a tie the earlier entry of the table stays.
      if (d < best) {
        best = d;
        u.closest = std::string(s.name);
      }
    }
    // Keys without a close name are reported too, with `closest` left empty. The result follows
    // the map's key order.
    unknown.push_back(std::move(u));
  }
  return unknown;
}

std::string Usage(const Properties& compiledIn) {
  std::string out =
      "Usage: vxostrel-launcher [--Key=value ...]\n"
      "\n"
      "Without --Headless the launcher opens its window; with it, it updates the client folder\n"
      "once in the console. Every setting below can be given as --Key=value (--Key alone means\n"
      "true); the value in brackets is the one in effect without the command line.\n"
      "\n";
  for (const Setting& s : kSettings) {
    auto it = compiledIn.find(s.name);
    // A key that is missing or empty in the file prints no brackets; an accessor's default appears
    // only where the table's text mentions it.
    std::string value = it != compiledIn.end() && !it->second.empty() ? " [" + it->second + "]" : "";
    out += Sprintf("  --%s (%s)%s\n      %s\n", s.name, s.type, value, s.meaning);
  }
  return out;
}

// Returns one entry for each argument, in the same order, so the list still reads like the command
// line.
std::vector<std::string> RedactArgs(std::span<const std::string> args) {
  std::vector<std::string> out;
  out.reserve(args.size());
  for (const std::string& a : args) {
    size_t eq = a.find('=');
    // An argument without "=" has no value to hide: its key stays empty, matches none of the words
    // and is copied whole.
    std::string key = eq == std::string::npos ? "" : ascii::ToLower(std::string_view(a).substr(0, eq));
    // Searches for parts of words in the lower-cased key, so "--LoginTokenAPIUrl=x" becomes
    // "--LoginTokenAPIUrl=<redacted>" because it contains "token".
    bool secret = key.find("pass") != std::string::npos || key.find("token") != std::string::npos ||
                  key.find("secret") != std::string::npos;
    // Everything after the first "=" is replaced, including further "=" signs, while the key keeps
    // its original letter case.
    out.push_back(secret ? a.substr(0, eq) + "=<redacted>" : a);
  }
  return out;
}

}  // namespace vxo::config
