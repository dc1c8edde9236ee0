// The operators' side for update tests: versions of a client published with
// vxostrel-publish into a folder served over loopback HTTPS, a client that trusts the
// server and the publishing key, and helpers for client folders.
#pragma once

#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "hashutil/hashutil.h"
#include "i18n/i18n.h"
#include "manifest/manifest.h"
#include "netclient/netclient.h"
#include "platform/temp_file.h"
#include "signer.h"
#include "support/https_server.h"
#include "support/run.h"
#include "support/temp_dir.h"
#include "support/test_ca.h"
#include "updater/updater.h"

namespace vxo::updater::testing {

using vxo::testing::Count;
using vxo::testing::Files;
using vxo::testing::ReadTree;
using vxo::testing::WriteTree;

struct Site {
  vxo::testing::TempDir dir;
  vxo::testing::TestCA ca;
  vxo::testing::HttpsServer server{ca.Issue({"127.0.0.1"})};
  std::string keyFile = dir / "publish.key";
  std::string seed = publish::GenerateSeed().value();
  std::string logPath = dir / "updater.log";
  logging::Logger log = logging::Logger::New(logPath, "", false);
  bool zstd = false;  // every Publish also writes zstd copies (--zstd)
  bool chunks = false;  // every Publish also writes chunk indexes (--chunks)
  // Changes the settings of the clients made from here on.
  std::function<void(netclient::Settings&)> tune;

  Site() {
    vxo::testing::WriteFile(keyFile, publish::Hex(seed) + "\n");
    server.ServeDir("/pub/", dir / "pub");
  }

  // Publishes `files` as version `name` of entry `type`; returns the version as a
  // manifest lists it.
  manifest::Version Publish(const std::string& name, const Files& files, bool xz = false,
                            const std::string& release = "live", const std::string& type = "en") {
    std::string client = dir / ("client-" + name);
    std::filesystem::remove_all(client);
    std::filesystem::create_directories(client);
    WriteTree(client, files);
    std::vector<std::string> args = {PUBLISH,  "files",      "--key",     keyFile,     "--client",
                                     client,   "--out",      dir / "pub", "--base-url", server.URL("/pub"),
                                     "--type", type,         "--version", name};
    if (xz) args.push_back("--xz");
    if (zstd) args.push_back("--zstd");
    if (chunks) args.push_back("--chunks");
    auto r = vxo::testing::Run(args);
    if (r.exitCode != 0) {
      throw std::runtime_error("publishing failed (exit code " + std::to_string(r.exitCode) + "): " + r.err);
    }
    return {name, server.URL("/pub/" + name + "/files_list.json"), release};
  }
  // The published copy of one file (to damage it).
  std::string Published(const std::string& version, const std::string& path) const {
    return dir / ("pub/" + version + "/files/" + path);
  }

  std::unique_ptr<netclient::Client> Client() {
    netclient::Settings s;
    s.userAgent = "VXOstrelLauncher/test";
    s.log = log;
    s.bundlePem = ca.CertPem();
    s.systemProxy = netclient::SystemProxy{};
    s.signingPublicKey = publish::PublicKeyOf(seed).value();
    s.timing.retryDelays = {std::chrono::milliseconds(10)};
    if (tune) tune(s);
    return netclient::Client::New(std::move(s));
  }
  std::string Log() const { return vxo::testing::ReadFile(logPath); }
};

// The options of an install of `v` (of the selectable entry "en") into `root`.
inline Options InstallOf(const std::string& root, const manifest::Version& v) {
  Options o;
  o.Root = root;
  o.Entry = {"en", true, "", {v}};
  o.Target = v;
  return o;
}

// An engine with the shipped texts, updating from a site of its own.
struct Installer {
  Site site;
  std::unique_ptr<netclient::Client> client = site.Client();
  i18n::Bundle texts = i18n::Load().value();
  Engine engine{*client, site.log, &texts};
};

// Where a download of `content` to `path` is kept between attempts: "<path>.<the first 32
// hex digits of its SHA-512>.part".
inline std::string KeptPart(const std::string& root, const std::string& path, const std::string& content) {
  hashutil::Hasher hash;
  hash.Write(content);
  std::string key = hash.Sum().substr(0, 32);
  for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return root + "/" + path + "." + key + ".part";
}

// Whether a temporary file in `dir` keeps its note (where a kept download's validator is
// held): an extended attribute on Linux, a named stream on Windows (which Wine's file
// system does not keep). Without one a kept part is continued without If-Range.
inline bool KeepsNotes(const std::string& dir) {
  auto probe = platform::TempFile::Create(dir + "/note-probe");
  if (!probe) return false;
  probe->SetNote("probe");
  return probe->Note() == "probe";
}

// A published file answered by a test's own script instead of the folder, with a record
// of every request: what part it asked for and what it was sent. The script sees the
// request's number (from 0) and builds the reply with Whole and Rest.
class ScriptedFile {
 public:
  struct Seen {
    std::string range, ifRange, acceptEncoding;  // the request's headers ("" when absent)
  };
  using Script = std::function<vxo::testing::HttpsServer::Reply(int n, const vxo::testing::HttpsServer::Request&)>;

  ScriptedFile(Site& site, const std::string& version, const std::string& path, Script script)
      : content(vxo::testing::ReadFile(site.Published(version, path))), script_(std::move(script)) {
    site.server.Handle("/pub/" + version + "/files/" + path, [this](const vxo::testing::HttpsServer::Request& r) {
      int n = 0;
      {
        std::lock_guard lock(mu_);
        n = static_cast<int>(seen_.size());
        seen_.push_back({r.Header("Range"), r.Header("If-Range"), r.Header("Accept-Encoding")});
      }
      return script_(n, r);
    });
  }

  // The whole of `body` (200), with an ETag unless `etag` is "".
  static vxo::testing::HttpsServer::Reply Whole(std::string body, const std::string& etag) {
    vxo::testing::HttpsServer::Reply reply{.body = std::move(body), .contentType = "application/octet-stream"};
    if (!etag.empty()) reply.headers.emplace_back("ETag", etag);
    return reply;
  }
  // What a server with ranges answers: the rest of `body` from the asked-for byte (206)
  // when the request asks for "bytes=<n>-" and its If-Range, if any, is `etag`; else
  // the whole of it.
  static vxo::testing::HttpsServer::Reply Rest(const vxo::testing::HttpsServer::Request& r, const std::string& body,
                                               const std::string& etag) {
    const std::string range = r.Header("Range"), ifRange = r.Header("If-Range");
    if (!range.starts_with("bytes=") || !range.ends_with("-") || (!ifRange.empty() && ifRange != etag)) {
      return Whole(body, etag);
    }
    const size_t from = std::stoull(range.substr(6));
    if (from >= body.size()) return {.status = 416, .body = "", .contentType = ""};
    auto reply = Whole(body.substr(from), etag);
    reply.status = 206;
    reply.headers.emplace_back("Content-Range",
                               "bytes " + std::to_string(from) + "-" + std::to_string(body.size() - 1) + "/" +
                                   std::to_string(body.size()));
    return reply;
  }

  // What a server with ranges answers to "bytes=<first>-<last>[,...]" (closed ranges
  // only): one range as a 206 with its Content-Range, several as multipart/byteranges;
  // nullopt for any other request.
  static std::optional<vxo::testing::HttpsServer::Reply> Ranges(const vxo::testing::HttpsServer::Request& r,
                                                                const std::string& body) {
    std::string spec = r.Header("Range");
    if (!spec.starts_with("bytes=") || spec.ends_with("-")) return std::nullopt;
    std::vector<std::pair<size_t, size_t>> ranges;
    for (size_t at = 6; at < spec.size();) {
      size_t comma = spec.find(',', at);
      if (comma == std::string::npos) comma = spec.size();
      const std::string one = spec.substr(at, comma - at);
      const size_t dash = one.find('-');
      if (dash == std::string::npos || dash == 0) return std::nullopt;
      ranges.emplace_back(std::stoull(one.substr(0, dash)), std::stoull(one.substr(dash + 1)));
      at = comma + 1;
    }
    auto contentRange = [&](const std::pair<size_t, size_t>& g) {
      return "bytes " + std::to_string(g.first) + "-" + std::to_string(g.second) + "/" + std::to_string(body.size());
    };
    vxo::testing::HttpsServer::Reply reply{.status = 206, .contentType = "application/octet-stream"};
    if (ranges.size() == 1) {
      reply.body = body.substr(ranges[0].first, ranges[0].second - ranges[0].first + 1);
      reply.headers.emplace_back("Content-Range", contentRange(ranges[0]));
      return reply;
    }
    for (const auto& g : ranges) {
      reply.body += "\r\n--PARTS\r\nContent-Type: application/octet-stream\r\nContent-Range: " + contentRange(g) +
                    "\r\n\r\n" + body.substr(g.first, g.second - g.first + 1);
    }
    reply.body += "\r\n--PARTS--\r\n";
    reply.contentType = "multipart/byteranges; boundary=PARTS";
    return reply;
  }

  std::vector<Seen> Requests() const {
    std::lock_guard lock(mu_);
    return seen_;
  }

  const std::string content;  // the published bytes

 private:
  Script script_;
  mutable std::mutex mu_;
  std::vector<Seen> seen_;
};

}  // namespace vxo::updater::testing
