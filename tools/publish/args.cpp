/*
 * Turns the command line of the publishing tool into one typed Command, or into an error whose
 * text names what was wrong. ParseArgs takes the first argument as the command and hands the rest
 * to scan with that command's option table; scan sorts them by name into a Scanned without judging
 * what they mean. The matching parse function then checks that the required options are there,
 * converts the values and fills the command's struct. That order matters, because Scanned::one may
 * be called just for options known to be present. Nothing is kept between calls, and failures
 * travel back as Result values.
 */
#include "args.h"

#include <algorithm>
#include <map>

#include "base/fmt.h"
#include "manifest/manifest.h"
#include "manifest/sign.h"

namespace vxo::publish {
namespace {

// This text is independent of the option tables further down, which decide what scan accepts, so a
// new or renamed option has to be changed in both places. In a raw string a closing parenthesis
// directly followed by a double quote ends the literal, so the text must not contain that pair.
constexpr std::string_view kUsage = R"(vxostrel-publish: builds and signs the documents the launcher downloads.

Usage:
  vxostrel-publish keygen --out KEYFILE
  vxostrel-publish files --key KEYFILE [--public HEX] --client DIR --out DIR
                         [--base-url https://HOST/PATH] --type TYPE --version NAME
                         [--xz] [--zstd] [--chunks]
  vxostrel-publish manifest --key KEYFILE [--public HEX] --out FILE
                            --entry TYPE[,selectable][,name=DISPLAY] ...
                            [--version TYPE=NAME=URL[=RELEASE] ...]
                            [--issued YYYY-MM-DDTHH:MM:SSZ]
  vxostrel-publish sign --key KEYFILE [--public HEX] FILE...
  vxostrel-publish help | --help

keygen     Makes a new signing key pair. KEYFILE receives the private key (64
           hexadecimal digits, mode 0600) and KEYFILE.pub the public key; an
           existing file is never overwritten. Prints the public key. The
           launcher must be built with that public key to accept the documents.

files      Publishes one version of the client. Every regular file under DIR
           (recursively; symbolic links are followed only while they stay inside
           DIR) is copied to OUT/NAME/files/<path>, and OUT/NAME/files_list.json
           lists each with its size, SHA-512 and download address
           https://HOST/PATH/NAME/files/<path> (without --base-url, files/<path>,
           relative to the list), then is signed into files_list.json.sig. The
           list names its entry TYPE and version NAME, and the launcher uses it
           for that version only. Prints the file list's address for the
           manifest (without --base-url, relative to OUT).
  --client DIR     the client folder to publish
  --out DIR        the folder to write into (not inside the client folder)
  --base-url URL   the HTTPS address OUT will be served at; without it the
                   addresses are relative, which older launchers refuse
  --type TYPE      the manifest entry (content type) the version belongs to
  --version NAME   the version's name, also its folder under OUT
  --xz             also write <path>.xz (xz, preset 6, CRC64) and list it as
                   the first download source, the plain copy second
  --zstd           also write <path>.zst (zstd level 19, with its checksum) and
                   list it under the file's "extra_sources", which launchers that
                   decode zstd try first and older ones ignore (they keep the xz
                   and plain copies)
  --chunks         also write <path>.chunks, the chunk index of every file of
                   256 KiB or more (its chunks' lengths and SHA-256), and name it
                   in the file's entry ("chunk_index": url, size, SHA-512), so
                   that a launcher holding an older copy fetches only the
                   chunks it lacks; older launchers skip the member

manifest   Writes the manifest FILE and its signature FILE.sig. Entries and
           versions keep the order given. The manifest carries its issue time;
           a launcher refuses a manifest issued before one it has accepted, so
           a rollback is a new manifest, never an old one served again, and one
           issued more than a day after its own clock or the server's.
  --out FILE       where to write the manifest
  --entry TYPE[,selectable][,name=DISPLAY]
                   declares a content type; "selectable" lets it be chosen as
                   the default content; "name=" sets its display name and takes
                   the rest of the value, commas included
  --version TYPE=NAME=URL[=RELEASE]
                   adds version NAME, whose file list is at URL, to the declared
                   entry TYPE; RELEASE is "live", "test" or absent. The release
                   is whatever follows the URL's last "=", so a URL that itself
                   contains "=" ends in "=RELEASE" or in a lone "=" (no release).
  --issued TIME    the issue time, UTC, as 2026-12-15T09:30:00Z (default: now)

sign       Writes FILE.sig, the detached signature, beside each FILE.

Options of files, manifest and sign:
  --key KEYFILE    the private key file written by keygen
  --public HEX     the public key the signing key must have; nothing is written
                   when it differs (a guard against signing with the wrong key)

A signature file holds the 128 lower-case hexadecimal digits of the Ed25519
signature of the exact bytes of the document, and a line feed.
Options take their value as "--opt VALUE" or "--opt=VALUE"; "--" ends options.
Exit status: 0 done, 1 failed (nothing half-written is left), 2 usage error.
)";

// One accepted option, its name written without the leading dashes. The defaults describe the
// common case, an option that takes a value and may be given once, so a table entry such as
// {"key"} needs no more than the name.
struct OptionRule {
  std::string_view name;
  bool takesValue = true;
  bool repeatable = false;
};

// The arguments of one command, sorted but not yet interpreted. An option is in the map once it
// has been given, even with an empty value.
struct Scanned {
  bool help = false;
  // Values stay in the order given, which carries through to the entries and versions of a
  // manifest. A flag such as --xz is stored as a single empty string. The transparent comparator
  // lets the lookups take a string_view without building a std::string.
  std::map<std::string, std::vector<std::string>, std::less<>> values;
  std::vector<std::string> positional;

  bool has(std::string_view name) const { return values.contains(name); }
  // The option must be present: there is no check for the end of the map, so call it after require
  // or has has confirmed the name. The reference lives as long as this Scanned.
  const std::string& one(std::string_view name) const { return values.find(name)->second.front(); }
  // Unlike one, this accepts an absent option and gives an empty list for it, so optional
  // repeatable options can be looped over directly.
  std::vector<std::string> all(std::string_view name) const {
    auto it = values.find(name);
    return it == values.end() ? std::vector<std::string>{} : it->second;
  }
};

// Walks the arguments once, left to right, and stops at the first error. The rules say which names
// exist, which take a value and which may repeat; missing options are left to the parse functions.
Result<Scanned> scan(std::string_view command, std::span<const std::string> args,
                     std::span<const OptionRule> rules, bool allowPositional) {
  Scanned s;
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" and an empty argument count as positional, as does everything after "--", so
    // "sign --key k -- -x" signs a file named "-x".
    if (optionsEnded || arg == "-" || !arg.starts_with("-")) {
      if (!allowPositional) return Fail(Errorf("%s: unexpected argument %q", command, arg));
      s.positional.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    // Scanning goes on after a help request, so a later unknown option still fails instead of
    // showing the help.
    if (arg == "--help" || arg == "-h") {
      s.help = true;
      continue;
    }
    std::string_view body = std::string_view(arg).substr(arg.starts_with("--") ? 2 : 1);
    // The split is at the first "=", so a value may hold more of them: "--version=a=b=c" gives the
    // name "version" and the value "a=b=c". Without an "=" the name is the whole body, as substr
    // accepts npos as a length.
    size_t eq = body.find('=');
    std::string_view name = body.substr(0, eq);
    auto rule = std::ranges::find(rules, name, &OptionRule::name);
    // A single dash is refused even before a known name, so "-key" is an unknown option. The
    // message leaves out whatever follows the "=".
    if (!arg.starts_with("--") || rule == rules.end()) {
      return Fail(Errorf("%s: unknown option %s", command, arg.substr(0, arg.find('='))));
    }
    std::string value;
    if (!rule->takesValue) {
      if (eq != std::string_view::npos) return Fail(Errorf("%s: option --%s takes no value", command, name));
    } else if (eq != std::string_view::npos) {
      value = body.substr(eq + 1);
    } else if (i + 1 < args.size()) {
      // The next argument is taken whatever it looks like and is skipped by the loop: "--out --xz"
      // sets out to "--xz" and does not turn xz on.
      value = args[++i];
    } else {
      return Fail(Errorf("%s: option --%s needs a value", command, name));
    }
    // Flags also reach this point, with an empty value, which is what makes has report them. The
    // test looks at the list and not at the text in it, so a second "--out" is refused even if the
    // first was "--out=".
    auto& slot = s.values[std::string(name)];
    if (!slot.empty() && !rule->repeatable) {
      return Fail(Errorf("%s: option --%s is given more than once", command, name));
    }
    slot.push_back(std::move(value));
  }
  return s;
}

// Reports the first absent name in the order listed. It tests presence alone: "--type=" passes
// here, which is why parseFiles tests for an empty type itself.
Result<void> require(std::string_view command, const Scanned& s, std::initializer_list<std::string_view> names) {
  for (std::string_view name : names) {
    if (!s.has(name)) return Fail(Errorf("%s: missing required option --%s", command, name));
  }
  return {};
}

// Reads the options shared by the commands that sign. The caller must have required "key" first.
// Without --public, expectedPublic stays empty.
Result<KeyOptions> keyOptions(std::string_view command, const Scanned& s) {
  KeyOptions k{.keyFile = s.one("key"), .expectedPublic = std::nullopt};
  if (s.has("public")) {
    auto bytes = manifest::DecodeHex(s.one("public"));
    // 64 digits at two per byte make 32 bytes; text that does not decode and text of another
    // length get the same message.
    if (!bytes || bytes->size() != 32) {
      return Fail(Errorf("%s: --public must be 64 hexadecimal digits, not %q", command, s.one("public")));
    }
    k.expectedPublic = std::move(*bytes);
  }
  return k;
}

// These tables are the full set of options for each command. The two booleans after a name are
// takesValue and repeatable, so {"xz", false} is a flag and {"entry", true, true} may be given
// many times.
constexpr OptionRule kKeygen[] = {{"out"}};
constexpr OptionRule kFiles[] = {{"key"},     {"public"},   {"client"},
                                 {"out"},     {"base-url"}, {"type"},
                                 {"version"}, {"xz", false}, {"zstd", false}, {"chunks", false}};
constexpr OptionRule kManifest[] = {
    {"key"}, {"public"}, {"out"}, {"entry", true, true}, {"version", true, true}, {"issued"}};
constexpr OptionRule kSign[] = {{"key"}, {"public"}};

Result<Command> parseKeygen(const Scanned& s) {
  if (auto r = require("keygen", s, {"out"}); !r) return Fail(r);
  return KeygenCommand{.out = s.one("out")};
}

Result<Command> parseFiles(const Scanned& s) {
  // This comes before the calls to one below, which rely on these five options being present.
  if (auto r = require("files", s, {"key", "client", "out", "type", "version"}); !r) {
    return Fail(r);
  }
  // An empty type would leave the list without its entry, usable for any of them.
  if (s.one("type").empty()) return Fail(Error("files: --type must name the manifest entry of the version"));
  auto key = keyOptions("files", s);
  if (!key) return Fail(key);
  // Trailing slashes are then cut from the base URL, however many there are, so that a path can be
  // joined to it with one slash. An empty base URL, the result when the option is absent, ends
  // that loop at once.
  FilesCommand c{.key = std::move(*key),
                 .client = s.one("client"),
                 .out = s.one("out"),
                 .baseURL = s.has("base-url") ? s.one("base-url") : "",
                 .type = s.one("type"),
                 .version = s.one("version"),
                 .xz = s.has("xz"),
                 .zstd = s.has("zstd"),
                 .chunks = s.has("chunks")};
  while (c.baseURL.ends_with('/')) c.baseURL.pop_back();
  return c;
}

Result<Command> parseManifest(const Scanned& s) {
  if (auto r = require("manifest", s, {"key", "out", "entry"}); !r) return Fail(r);
  auto key = keyOptions("manifest", s);
  if (!key) return Fail(key);
  ManifestCommand c{.key = std::move(*key), .out = s.one("out"), .entries = {}, .versions = {}, .issued = {}};
  if (s.has("issued")) {
    // Parsing serves as a check here: the parsed time is dropped and the text is kept as typed.
    if (auto t = manifest::ParseIssued(s.one("issued")); !t) return Fail(Errorf("manifest: --issued: %w", t.error()));
    c.issued = s.one("issued");
  }
  for (const std::string& v : s.all("entry")) {
    auto e = ParseEntryOption(v);
    if (!e) return Fail(Errorf("manifest: %w", e.error()));
    c.entries.push_back(std::move(*e));
  }
  for (const std::string& v : s.all("version")) {
    auto ver = ParseVersionOption(v);
    if (!ver) return Fail(Errorf("manifest: %w", ver.error()));
    c.versions.push_back(std::move(*ver));
  }
  return c;
}

Result<Command> parseSign(const Scanned& s) {
  if (auto r = require("sign", s, {"key"}); !r) return Fail(r);
  // File names are the positional arguments, which require does not cover, so an empty list is
  // caught here.
  if (s.positional.empty()) return Fail(Error("sign: no file to sign"));
  auto key = keyOptions("sign", s);
  if (!key) return Fail(key);
  return SignCommand{.key = std::move(*key), .files = s.positional};
}

}  // namespace

std::string_view Usage() { return kUsage; }

// Reads TYPE and then the attributes one comma at a time. For "game,selectable,name=A, B" the type
// is "game", selectable becomes true and the display name is "A, B". A trailing comma leaves an
// empty attribute, which is refused as unknown.
Result<EntryOption> ParseEntryOption(std::string_view value) {
  EntryOption e;
  std::string_view rest = value;
  size_t comma = rest.find(',');
  e.type = rest.substr(0, comma);
  if (e.type.empty()) return Fail(Errorf("--entry %q has no type", value));
  while (comma != std::string_view::npos) {
    rest = rest.substr(comma + 1);
    if (rest.starts_with("name=")) {
      e.displayName = rest.substr(5);  // the display name may itself hold commas
      break;
    }
    comma = rest.find(',');
    std::string_view flag = rest.substr(0, comma);
    if (flag != "selectable") {
      return Fail(Errorf("--entry %q: unknown attribute %q (expected selectable or name=DISPLAY)", value, flag));
    }
    e.selectable = true;
  }
  return e;
}

// The first two "=" bound type and name, and the last one after them splits off the release.
// "T=N=u?a=b=test" has its first two at 1 and 3, leaving "u?a=b=test", which gives the URL "u?a=b"
// and the release "test".
Result<VersionOption> ParseVersionOption(std::string_view value) {
  size_t first = value.find('=');
  size_t second = first == std::string_view::npos ? first : value.find('=', first + 1);
  if (second == std::string_view::npos) return Fail(Errorf("--version %q is not TYPE=NAME=URL[=RELEASE]", value));
  VersionOption v;
  v.type = value.substr(0, first);
  v.name = value.substr(first + 1, second - first - 1);
  std::string_view rest = value.substr(second + 1);
  size_t last = rest.rfind('=');
  v.url = rest.substr(0, last);
  // With no further "=", the URL is the whole rest and release keeps its default.
  if (last != std::string_view::npos) v.release = rest.substr(last + 1);
  if (v.type.empty() || v.name.empty() || v.url.empty()) {
    return Fail(Errorf("--version %q is not TYPE=NAME=URL[=RELEASE]", value));
  }
  return v;
}

// Expects the arguments without the program's name, since args[0] is read as the command.
// Arguments after a leading help are ignored.
Result<Command> ParseArgs(std::span<const std::string> args) {
  if (args.empty()) return Fail(Error("no command given (expected keygen, files, manifest or sign)"));
  if (args[0] == "help" || args[0] == "--help" || args[0] == "-h") return HelpCommand{};
  const std::string& command = args[0];
  std::span<const std::string> rest = args.subspan(1);
  // Starts as the unknown-command error, which stays unless one of the tests below replaces it
  // with a scan.
  Result<Scanned> s = Fail(Errorf("unknown command %q (expected keygen, files, manifest or sign)", command));
  if (command == "keygen") s = scan(command, rest, kKeygen, false);
  if (command == "files") s = scan(command, rest, kFiles, false);
  if (command == "manifest") s = scan(command, rest, kManifest, false);
  if (command == "sign") s = scan(command, rest, kSign, true);
  if (!s) return Fail(s);
  // Checked before the parse functions, so that "files --help" works without the required options.
  if (s->help) return HelpCommand{};
  if (command == "keygen") return parseKeygen(*s);
  if (command == "files") return parseFiles(*s);
  if (command == "manifest") return parseManifest(*s);
  // Just sign is left by now, since an unknown command has already failed. A new command needs a
  // line in both groups, or it would end up here.
  return parseSign(*s);
}

}  // namespace vxo::publish
