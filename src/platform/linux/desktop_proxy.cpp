#include "platform/desktop_proxy.h"

#include <gio/gio.h>

namespace vxo::platform {
namespace {

// A settings object for `schema`, or nullptr when it is not installed (creating one
// for a missing schema would abort the process).
GSettings* settingsFor(const char* schema) {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (!source) return nullptr;
  GSettingsSchema* found = g_settings_schema_source_lookup(source, schema, TRUE);
  if (!found) return nullptr;
  g_settings_schema_unref(found);
  return g_settings_new(schema);
}

std::string text(GSettings* s, const char* key) {
  gchar* v = g_settings_get_string(s, key);
  std::string out = v ? v : "";
  g_free(v);
  return out;
}

}  // namespace

Result<DesktopProxy> ReadDesktopProxy() {
  // Without a settings daemon GLib notes on stderr that it keeps settings in memory;
  // reading is all that happens here, so the note is only noise.
  static const guint quiet = g_log_set_handler("GLib-GIO", G_LOG_LEVEL_MESSAGE, [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
  (void)quiet;
  GSettings* root = settingsFor("org.gnome.system.proxy");
  if (!root) return Fail(Error("the desktop proxy settings (org.gnome.system.proxy) are not installed"));
  DesktopProxy p;
  p.mode = text(root, "mode");
  p.autoconfigURL = text(root, "autoconfig-url");
  gchar** hosts = g_settings_get_strv(root, "ignore-hosts");
  for (gchar** h = hosts; h && *h; ++h) p.ignoreHosts.emplace_back(*h);
  g_strfreev(hosts);
  g_object_unref(root);
  if (GSettings* http = settingsFor("org.gnome.system.proxy.http")) {
    p.httpHost = text(http, "host");
    p.httpPort = g_settings_get_int(http, "port");
    g_object_unref(http);
  }
  if (GSettings* https = settingsFor("org.gnome.system.proxy.https")) {
    p.httpsHost = text(https, "host");
    p.httpsPort = g_settings_get_int(https, "port");
    g_object_unref(https);
  }
  return p;
}

}  // namespace vxo::platform

namespace vxo::platform {

const bool kSystemResolvesProxyScripts = false;

Result<std::string> ResolveProxyScript(std::string_view, const std::string&, bool) {
  return Fail(Error("proxy scripts are not evaluated on this system"));
}

}  // namespace vxo::platform
