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
  Json files = Json::array();
  for (const manifest::File& f : list.Files) {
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
    files.push_back(std::move(file));
  }
  Json doc = Json::object();
  if (!list.Type.empty()) doc["type"] = list.Type;
  if (!list.Version.empty()) doc["version"] = list.Version;
  doc["files_list"] = std::move(files);
  return dump(doc, "file list");
}

}  // namespace vxo::publish
