#include "documents.h"

#include <exception>

#include <nlohmann/json.hpp>

#include "base/fmt.h"

namespace vxo::publish {
namespace {

using Json = nlohmann::ordered_json;

// Indented for people reading the published files; a final line feed like any text file.
Result<std::string> dump(const Json& doc, std::string_view what) {
  try {
    return doc.dump(2) + "\n";
  } catch (const std::exception& e) {
    // The library refuses texts that are not UTF-8 (a file name, most likely).
    return Fail(Errorf("%s: %s", what, e.what()));
  }
}

}  // namespace

Result<std::string> EncodeManifest(const manifest::Manifest& m) {
  Json entries = Json::array();
  for (const manifest::Entry& e : m.Entries) {
    // Braced pairs that start with a string become a JSON object; selectable is written even when
    // false, unlike the optional texts.
    Json entry = {{"type", e.Type}, {"selectable", e.Selectable}};
    if (!e.SelectableName.empty()) entry["selectable_name"] = e.SelectableName;
    Json versions = Json::array();
    for (const manifest::Version& v : e.Versions) {
      Json version = {{"version", v.Name}, {"url", v.URL}};
      if (!v.Release.empty()) version["release"] = v.Release;
      versions.push_back(std::move(version));
    }
    entry["versions"] = std::move(versions);
    entries.push_back(std::move(entry));
  }
  Json doc = Json::object();
  if (!m.Issued.empty()) doc["issued"] = m.Issued;
  doc["version_list"] = std::move(entries);
  return dump(doc, "manifest");
}

Result<std::string> EncodeFileList(const manifest::FileList& list) {
  // The list indented as a whole would be half white space at 100,000 files (and the
  // launcher holds the signed bytes while it reads them): the document's own members
  // are indented, each file is one compact line.
  std::string out = "{\n";
  auto member = [&](std::string_view key, const Json& value) -> Result<void> {
    try {
      out.append("  ").append(Json(key).dump()).append(": ").append(value.dump()).append(",\n");
    } catch (const std::exception& e) {
      return Fail(Errorf("file list: %s", e.what()));  // a text that is not UTF-8
    }
    return {};
  };
  if (!list.Type.empty()) {
    if (auto r = member("type", list.Type); !r) return Fail(r);
  }
  if (!list.Version.empty()) {
    if (auto r = member("version", list.Version); !r) return Fail(r);
  }
  out.append(R"(  "files_list": [)");
  for (size_t n = 0; n < list.Files.size(); ++n) {
    const manifest::File& f = list.Files[n];
    Json hashes = Json::array();
    for (size_t i = 0; i < f.Hashes.SHA512Count(); ++i) {
      hashes.push_back({{"type", "SHA-512"}, {"value", manifest::FormatDigest(f.Hashes.SHA512(i))}});
    }
    // zstd sources where launchers that would take them for the file itself do not look.
    Json sources = Json::array(), extra = Json::array();
    for (const manifest::Source& s : f.Sources) {
      Json source = {{"url", s.URL}, {"size", s.Size}};
      if (!s.TypeName().empty()) source["type"] = s.TypeName();
      (s.IsZstd() ? extra : sources).push_back(std::move(source));
    }
    Json file = {{"path", f.Path}, {"size", f.Size}, {"hash", std::move(hashes)}, {"sources", std::move(sources)}};
    if (!extra.empty()) file["extra_sources"] = std::move(extra);
    if (f.ChunkIndex) {
      Json indexHashes = Json::array();
      for (size_t i = 0; i < f.ChunkIndex->Hashes.SHA512Count(); ++i) {
        indexHashes.push_back({{"type", "SHA-512"}, {"value", manifest::FormatDigest(f.ChunkIndex->Hashes.SHA512(i))}});
      }
      file["chunk_index"] = {{"url", f.ChunkIndex->URL}, {"size", f.ChunkIndex->Size}, {"hash", std::move(indexHashes)}};
    }
    out.append(n == 0 ? "\n    " : ",\n    ");
    try {
      out.append(file.dump());
    } catch (const std::exception& e) {
      return Fail(Errorf("file list: %s", e.what()));
    }
  }
  out.append(list.Files.empty() ? "]\n}\n" : "\n  ]\n}\n");
  return out;
}

}  // namespace vxo::publish
