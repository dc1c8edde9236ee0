// The operators' side for update tests: versions of a client published with
// vxostrel-publish into a folder served over loopback HTTPS, a client that trusts the
// server and the publishing key, and helpers for client folders.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "manifest/manifest.h"
#include "netclient/netclient.h"
#include "signer.h"
#include "support/https_server.h"
#include "support/run.h"
#include "support/temp_dir.h"
#include "support/test_ca.h"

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
    auto r = vxo::testing::Run(args);
    if (r.exitCode != 0) throw std::runtime_error("publishing failed: " + r.err);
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
    return netclient::Client::New(std::move(s));
  }
  std::string Log() const { return vxo::testing::ReadFile(logPath); }
};

}  // namespace vxo::updater::testing
