// manifest: the signed list of content types and their versions, with its issue time.
#include <chrono>

#include "base/filepath.h"
#include "base/fmt.h"
#include "commands.h"
#include "documents.h"
#include "manifest/manifest.h"
#include "platform/files.h"
#include "signed_document.h"
#include "wording.h"

namespace vxo::publish {
namespace {

// Whole seconds, UTC: the form a launcher compares.
std::string now() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  return manifest::FormatIssued(std::chrono::duration_cast<std::chrono::seconds>(since).count());
}

Result<manifest::Manifest> build(const ManifestCommand& c) {
  manifest::Manifest m;
  m.Issued = c.issued.empty() ? now() : c.issued;
  for (const EntryOption& e : c.entries) {
    // The launcher looks types up without regard to case, so it would only ever see the first.
    if (const manifest::Entry* same = m.FindEntry(e.type)) {
      return Fail(Errorf("manifest: entry %q is declared twice (as %q and %q)", e.type, same->Type, e.type));
    }
    m.Entries.push_back({.Type = e.type, .Selectable = e.selectable, .SelectableName = e.displayName, .Versions = {}});
  }
  for (const VersionOption& v : c.versions) {
    const manifest::Entry* found = m.FindEntry(v.type);
    if (!found) return Fail(Errorf("manifest: version %q names entry %q, which no --entry declares", v.name, v.type));
    manifest::Entry& entry = m.Entries[static_cast<size_t>(found - m.Entries.data())];
    if (entry.FindVersion(v.name)) return Fail(Errorf("manifest: entry %q has version %q twice", entry.Type, v.name));
    entry.Versions.push_back({.Name = v.name, .URL = v.url, .Release = v.release});
  }
  return m;
}

}  // namespace

Result<std::string> Execute(const ManifestCommand& c) {
  auto key = LoadSigningKey(c.key);
  if (!key) return Fail(key);
  auto m = build(c);
  if (!m) return Fail(m);
  auto document = EncodeManifest(*m);
  if (!document) return Fail(document);
  // The launcher's own reader has the last word on what may be published. A relative
  // file-list address is resolved against the manifest's (any HTTPS address will do).
  if (auto parsed = manifest::ParseManifest(*document, std::string(kAnyServedAt) + "manifest.json"); !parsed) {
    return Fail(parsed);
  }

  if (auto r = platform::MkdirAll(filepath::Dir(c.out)); !r) return Fail(Errorf("manifest: %w", r.error()));
  if (auto r = WriteSignedDocument(c.out, *document, *key); !r) return Fail(Errorf("manifest: %w", r.error()));
  size_t versions = 0;
  for (const manifest::Entry& e : m->Entries) versions += e.Versions.size();
  return Sprintf("wrote %s (%s, %s, issued %s)\nwrote %s.sig\n", c.out,
                 Count(static_cast<int64_t>(m->Entries.size()), "entry", "entries"),
                 Count(static_cast<int64_t>(versions), "version", "versions"), m->Issued, c.out);
}

}  // namespace vxo::publish
