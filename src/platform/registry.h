// The current user's registry of keys and typed values. Keys are backslash-separated
// paths compared without regard to case; each value has one of the registry's types.
// On Windows it is the registry itself; on Linux one database per user that several
// launcher processes may write at once without losing each other's writes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"

namespace vxo::platform::registry {

// The registry's type codes.
enum class Type : uint32_t { SZ = 1, EXPAND_SZ = 2, BINARY = 3, DWORD = 4, QWORD = 11 };

// SZ/EXPAND_SZ: UTF-8 text; DWORD: 4 little-endian bytes; QWORD: 8; BINARY: raw bytes.
struct Value {
  Type type;
  std::string data;
};

// A missing key or value (the registry's "file not found"); Is() sees it through wrapping.
extern const Error kNotFound;
// An operation that the key was not opened for (the registry's "access denied").
extern const Error kAccessDenied;

// Query-value or set-value access.
enum class Access { Query, Set };

// The user's store. Linux: the database $XDG_CONFIG_HOME/VXOstrel/registry.db, by
// default ~/.config/VXOstrel/registry.db. Windows: "HKCU", the user's hive; a store
// "HKCU\\<key path>" makes that key stand in for the hive (tests keep to one of their own).
[[nodiscard]] Result<std::string> DefaultPath();

// One open key (on Linux with its own database connection).
class Key {
 public:
  // Opens key `path` ("Software\\VXOstrel\\Launcher") in store `db` (DefaultPath). With
  // `create` a missing key is created with its parents, and on Linux a missing database
  // with its folder (0700); without it a missing key is kNotFound.
  [[nodiscard]] static Result<Key> Open(const std::string& db, std::string_view path, Access access, bool create);

  Key(Key&&) noexcept;
  Key& operator=(Key&&) noexcept;
  ~Key();

  // The value called `name` (any case); a missing value is kNotFound.
  [[nodiscard]] Result<Value> Get(std::string_view name) const;
  // Creates or replaces the value in one transaction.
  [[nodiscard]] Result<void> Set(std::string_view name, const Value& v);

  // Typed reads with the registry's type rules; a value of another type is an error.
  [[nodiscard]] Result<std::string> GetText(std::string_view name) const;  // SZ or EXPAND_SZ, not expanded
  [[nodiscard]] Result<uint64_t> GetInteger(std::string_view name) const;  // DWORD or QWORD
  [[nodiscard]] Result<std::string> GetBinary(std::string_view name) const;  // BINARY
  [[nodiscard]] Result<void> SetText(std::string_view name, std::string_view v);  // SZ
  [[nodiscard]] Result<void> SetDword(std::string_view name, uint32_t v);
  [[nodiscard]] Result<void> SetQword(std::string_view name, uint64_t v);
  [[nodiscard]] Result<void> SetBinary(std::string_view name, std::string_view bytes);

 private:
  struct Impl;
  explicit Key(std::unique_ptr<Impl> impl);
  const std::string& path() const;

  std::unique_ptr<Impl> impl_;
};

}  // namespace vxo::platform::registry
