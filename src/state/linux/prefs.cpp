// The earlier launcher's preferences file.
#include <pugixml.hpp>

#include "base/filepath.h"
#include "base/fmt.h"
#include "platform/dirs.h"
#include "platform/files.h"
#include "state/linux/prefs_xml.h"

#ifndef VXOSTREL_LEGACY_PREFS_NODE
#error "VXOSTREL_LEGACY_PREFS_NODE names the earlier launcher's preferences node"
#endif

namespace vxo::state {

std::string DefaultPrefsLocation() {
  auto home = platform::UserHomeDir();
  if (!home) return "";
  return filepath::Join({*home, ".java", ".userPrefs", VXOSTREL_LEGACY_PREFS_NODE, "prefs.xml"});
}

Result<Prefs> ParsePrefs(std::string_view xml) {
  pugi::xml_document doc;
  // The document type is skipped and only XML's own entities are expanded.
  pugi::xml_parse_result parsed = doc.load_buffer(xml.data(), xml.size(), pugi::parse_default);
  if (!parsed) return Fail(Errorf("preferences: %s at offset %d", parsed.description(), parsed.offset));
  pugi::xml_node map = doc.child("map");
  if (!map) return Fail(Error("preferences: no <map> element"));
  Prefs out;
  for (pugi::xml_node entry : map.children("entry")) {
    pugi::xml_attribute key = entry.attribute("key"), value = entry.attribute("value");
    if (!key || !value) return Fail(Error("preferences: an <entry> without key or value"));
    out.insert_or_assign(key.value(), value.value());
  }
  return out;
}

Result<Prefs> ReadPrefs(const std::string& path) {
  auto text = platform::ReadFile(path);
  if (!text) return Fail(text);
  auto prefs = ParsePrefs(*text);
  if (!prefs) return Fail(Errorf("%s: %w", path, prefs.error()));
  return prefs;
}

}  // namespace vxo::state
