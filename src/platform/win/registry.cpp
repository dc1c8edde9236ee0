// The registry of Windows itself, below HKEY_CURRENT_USER. A store is "HKCU" (the
// user's hive) or "HKCU\" and a key path: a key that stands in for the hive, so that a
// test keeps to a key of its own. Texts are UTF-16 in the registry and UTF-8 here.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "base/fmt.h"
#include "base/utf8.h"
#include "platform/registry.h"

namespace vxo::platform::registry {
namespace {

constexpr std::string_view kHive = "HKCU";

std::wstring wide(std::string_view text) {
  const std::u16string w = utf8::ToUTF16(text);
  return std::wstring(w.begin(), w.end());
}

// Key paths as the registry takes them: no empty element, so no leading, trailing or
// doubled backslash.
bool validPath(std::string_view path) {
  if (path.empty() || path.front() == '\\' || path.back() == '\\') return false;
  return path.find("\\\\") == std::string_view::npos && path.find('\0') == std::string_view::npos;
}

// The key below HKCU that stands for the hive of store `db` ("" for the hive itself).
Result<std::string> storeRoot(std::string_view db) {
  if (db == kHive) return std::string();
  if (db.starts_with("HKCU\\") && validPath(db.substr(5))) return std::string(db.substr(5));
  return Fail(Errorf("registry: %q is not HKCU or a key below it", db));
}

// A failed call: a missing key or value and a denied access as the sentinels say them,
// anything else with the system's text.
Error regError(std::string_view what, LSTATUS code) {
  if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return Errorf("%s: %w", what, kNotFound);
  if (code == ERROR_ACCESS_DENIED) return Errorf("%s: %w", what, kAccessDenied);
  return WindowsError(what, static_cast<unsigned long>(code));
}

// A REG_SZ or REG_EXPAND_SZ as UTF-8: up to its terminating zeros (another program may
// have stored one, two or none).
std::string textOf(const std::string& bytes) {
  std::u16string w(bytes.size() / 2, u'\0');
  std::memcpy(w.data(), bytes.data(), w.size() * 2);
  while (!w.empty() && w.back() == u'\0') w.pop_back();
  return utf8::FromUTF16(w);
}

}  // namespace

struct Key::Impl {
  HKEY key;
  Access access;
  std::string path;
  ~Impl() { ::RegCloseKey(key); }
};

Result<std::string> DefaultPath() { return std::string(kHive); }

Result<Key> Key::Open(const std::string& db, std::string_view path, Access access, bool create) {
  if (!validPath(path)) return Fail(Errorf("registry: invalid key path %q", path));
  auto root = storeRoot(db);
  if (!root) return Fail(root);
  const std::wstring full = wide(root->empty() ? std::string(path) : *root + "\\" + std::string(path));
  const REGSAM sam = access == Access::Query ? KEY_QUERY_VALUE : KEY_SET_VALUE;
  HKEY key = nullptr;
  LSTATUS rc = create ? ::RegCreateKeyExW(HKEY_CURRENT_USER, full.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, sam,
                                          nullptr, &key, nullptr)
                      : ::RegOpenKeyExW(HKEY_CURRENT_USER, full.c_str(), 0, sam, &key);
  if (rc != ERROR_SUCCESS) return Fail(Errorf("registry: %w", regError(Sprintf("key %s", path), rc)));
  return Key(std::make_unique<Impl>(key, access, std::string(path)));
}

Key::Key(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Key::Key(Key&&) noexcept = default;
Key& Key::operator=(Key&&) noexcept = default;
Key::~Key() = default;

const std::string& Key::path() const {
  static const std::string closed = "(closed key)";
  return impl_ ? impl_->path : closed;
}

Result<Value> Key::Get(std::string_view name) const {
  if (!impl_) return Fail(Error("registry: reading from a closed key"));
  const std::string what = Sprintf("registry: reading %q in %s", name, path());
  // As on Linux: the handle serves the access it was opened for.
  if (impl_->access != Access::Query) return Fail(Errorf("%s: %w", what, kAccessDenied));
  if (name.find('\0') != std::string_view::npos) return Fail(Errorf("%s: a value name holds a NUL", what));
  const std::wstring w = wide(name);
  std::string data(64, '\0');
  DWORD type = 0;
  while (true) {
    DWORD size = static_cast<DWORD>(data.size());
    LSTATUS rc = ::RegQueryValueExW(impl_->key, w.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
    if (rc == ERROR_MORE_DATA) {  // grown since, or larger than the buffer: ask again
      data.resize(std::max<size_t>(size, data.size() * 2));
      continue;
    }
    if (rc == ERROR_FILE_NOT_FOUND) return Fail(Errorf("registry: value %q in %s: %w", name, path(), kNotFound));
    if (rc != ERROR_SUCCESS) return Fail(Errorf("%s: %w", what, regError("RegQueryValueExW", rc)));
    data.resize(size);
    break;
  }
  Value v{static_cast<Type>(type), std::move(data)};
  if (v.type == Type::SZ || v.type == Type::EXPAND_SZ) v.data = textOf(v.data);
  return v;
}

Result<void> Key::Set(std::string_view name, const Value& v) {
  if (!impl_) return Fail(Error("registry: writing to a closed key"));
  const std::string what = Sprintf("registry: writing %q in %s", name, path());
  if (impl_->access != Access::Set) return Fail(Errorf("%s: %w", what, kAccessDenied));
  if (name.find('\0') != std::string_view::npos) return Fail(Errorf("%s: a value name holds a NUL", what));
  std::string bytes = v.data;
  if (v.type == Type::SZ || v.type == Type::EXPAND_SZ) {
    const std::u16string text = utf8::ToUTF16(v.data) + u'\0';  // stored with its terminator
    bytes.assign(reinterpret_cast<const char*>(text.data()), text.size() * 2);
  }
  if (bytes.size() > MAXDWORD) return Fail(Errorf("%s: %d bytes are more than a value holds", what, bytes.size()));
  const std::wstring w = wide(name);
  LSTATUS rc = ::RegSetValueExW(impl_->key, w.c_str(), 0, static_cast<DWORD>(v.type),
                                reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()));
  if (rc != ERROR_SUCCESS) return Fail(Errorf("%s: %w", what, regError("RegSetValueExW", rc)));
  return {};
}

}  // namespace vxo::platform::registry
