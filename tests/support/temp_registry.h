// A registry store of one test's own (what platform::registry::Key::Open takes as its
// store): on Linux a database in a temporary folder; on Windows a key of a random name
// below HKCU\Software\VXOstrel-tests that stands in for the user's hive. Removed with
// everything in it.
#pragma once

#include <memory>
#include <string>

namespace vxo::testing {

class TempDir;

class TempRegistry {
 public:
  TempRegistry();
  ~TempRegistry();
  TempRegistry(const TempRegistry&) = delete;
  TempRegistry& operator=(const TempRegistry&) = delete;

  const std::string& store() const { return store_; }
  operator const std::string&() const { return store_; }

 private:
  std::unique_ptr<TempDir> dir_;  // Linux: the database's folder
  std::string store_;
};

}  // namespace vxo::testing
