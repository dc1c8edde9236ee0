/*
 * Turns the text of a manifest into checked records and answers lookups on them. ParseManifest
 * drives the path: parse the JSON, decode entries and their versions, resolve addresses when a
 * base is given, validate, and last check the issue time. Resolving has to come before validation,
 * because a relative address would fail the HTTPS check. The lookups return pointers into the
 * Entries and Versions vectors, so a result lasts only while the manifest lives and those vectors
 * are left unchanged.
 */
#include "manifest/manifest.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "base/ascii.h"
#include "base/fmt.h"
#include "jsonutil/jsonutil.h"
#include "platform/file_names.h"

namespace vxo::manifest {
namespace {

using jsonutil::Json;

// Document order decides: of two versions in the same channel the earlier is returned. A version
// with an empty Release matches neither channel and is reached only by its name.
const Version* released(const Entry& e, std::string_view channel) {
  for (const Version& v : e.Versions) {
    if (ascii::EqualFold(v.Release, channel)) return &v;
  }
  return nullptr;
}

Result<Version> decodeVersion(const Json& j) {
  constexpr std::string_view where = "version_list.versions";
  Version v;
  if (auto r = jsonutil::ExpectObject(j, where); !r) return Fail(r);
  if (auto r = jsonutil::ReadString(j, "version", v.Name, where); !r) return Fail(r);
  if (auto r = jsonutil::ReadString(j, "url", v.URL, where); !r) return Fail(r);
  if (auto r = jsonutil::ReadString(j, "release", v.Release, where); !r) return Fail(r);
  return v;
}

Result<Entry> decodeEntry(const Json& j) {
  // The prefix for the field path in type errors: a number given as "type" is reported against
  // version_list.type.
  constexpr std::string_view where = "version_list";
  Entry e;
  if (auto r = jsonutil::ExpectObject(j, where); !r) return Fail(r);
  if (auto r = jsonutil::ReadString(j, "type", e.Type, where); !r) return Fail(r);
  if (auto r = jsonutil::ReadBool(j, "selectable", e.Selectable, where); !r) return Fail(r);
  if (auto r = jsonutil::ReadString(j, "selectable_name", e.SelectableName, where); !r) return Fail(r);
  // The first version that fails to decode ends the whole entry. A missing or null list is no
  // error and leaves Versions empty.
  auto list = jsonutil::ReadList(j, "versions", where, [&](const Json& item) -> Result<void> {
    auto v = decodeVersion(item);
    if (!v) return Fail(v);
    e.Versions.push_back(std::move(*v));
    return {};
  });
  if (!list) return Fail(list);
  return e;
}

// Every version's address resolved against the manifest's own.
Result<void> resolveVersions(Manifest& m, std::string_view base) {
  // Addresses are rewritten in place, so a failure midway leaves earlier ones resolved;
  // ParseManifest then drops the whole manifest.
  for (Entry& e : m.Entries) {
    for (Version& v : e.Versions) {
      auto url = ResolveReference(base, v.URL);
      if (!url) return Fail(Errorf("manifest: entry %q version %q: %w", e.Type, v.Name, url.error()));
      v.URL = std::move(*url);
    }
  }
  return {};
}

}  // namespace

const Version* Entry::Live() const { return released(*this, "live"); }
const Version* Entry::Test() const { return released(*this, "test"); }

const Version* Entry::Target(bool useTest) const {
  if (useTest) {
    if (const Version* t = Test()) return t;
  }
  return Live();
}

const Version* Entry::FindVersion(std::string_view name) const {
  for (const Version& v : Versions) {
    if (v.Name == name) return &v;
  }
  return nullptr;
}

// Stops at the first fault in document order; positions in messages count from 0. An entry without
// versions passes, and lookups on it give nullptr.
Result<void> Manifest::Validate() const {
  if (Entries.empty()) return Fail(Error("manifest: no entries"));
  for (size_t i = 0; i < Entries.size(); ++i) {
    const Entry& e = Entries[i];
    if (e.Type.empty()) return Fail(Errorf("manifest: entry %d has no type", i));
    for (size_t j = 0; j < e.Versions.size(); ++j) {
      const Version& v = e.Versions[j];
      if (v.Name.empty()) return Fail(Errorf("manifest: entry %q version %d has no version string", e.Type, j));
      if (auto r = ValidateHTTPS(v.URL); !r) {
        return Fail(Errorf("manifest: entry %q version %q: %w", e.Type, v.Name, r.error()));
      }
    }
  }
  return {};
}

const Entry* Manifest::FindEntry(std::string_view type) const {
  for (const Entry& e : Entries) {
    if (ascii::EqualFold(e.Type, type)) return &e;
  }
  return nullptr;
}

const Entry* Manifest::DefaultEntry() const {
  for (const Entry& e : Entries) {
    if (e.Selectable) return &e;
  }
  return nullptr;
}

const Entry* Manifest::UpdaterEntry() const { return FindEntry("updater"); }

Result<Manifest> ParseManifest(std::string_view document, std::string_view base) {
  auto doc = jsonutil::ParseFirst(document);
  if (!doc) return Fail(Errorf("manifest: %w", doc.error()));
  Manifest m;
  // Collects the decoding errors in one place, where the "manifest: " prefix is added once. Errors
  // from resolveVersions and Validate carry that prefix already and are returned unchanged.
  auto decoded = [&]() -> Result<void> {
    if (auto r = jsonutil::ExpectObject(*doc, "manifest"); !r) return r;
    if (auto r = jsonutil::ReadString(*doc, "issued", m.Issued, ""); !r) return r;
    return jsonutil::ReadList(*doc, "version_list", "", [&](const Json& item) -> Result<void> {
      auto e = decodeEntry(item);
      if (!e) return Fail(e);
      m.Entries.push_back(std::move(*e));
      return {};
    });
  }();
  if (!decoded) return Fail(Errorf("manifest: %w", decoded.error()));
  if (!base.empty()) {
    if (auto r = resolveVersions(m, base); !r) return Fail(r);
  }
  if (auto r = m.Validate(); !r) return Fail(r);
  if (!m.Issued.empty()) {
    if (auto t = ParseIssued(m.Issued); !t) return Fail(Errorf("manifest: %w", t.error()));
  }
  return m;
}

}  // namespace vxo::manifest
