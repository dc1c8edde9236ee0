// Test helpers: a temporary folder removed with everything in it, and whole-file reads.
#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace vxo::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() joined with a relative name.
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A path of UTF-8 text, and a path's UTF-8 text with "/" separators, on every system
// (std::filesystem reads and gives narrow strings in the ANSI code page on Windows).
std::filesystem::path U8Path(const std::string& utf8);
std::string U8Text(const std::filesystem::path& path);

// The whole file, or an empty text when it cannot be read.
std::string ReadFile(const std::string& path);
// Writes the file, creating its parent folders.
void WriteFile(const std::string& path, const std::string& data);

// A tree of files: relative path → content.
using Files = std::map<std::string, std::string>;
void WriteTree(const std::string& root, const Files& files);
// Every regular file under `root` with its content.
Files ReadTree(const std::string& root);

// Occurrences of `what` in `text` (log records, printed lines).
int Count(const std::string& text, const std::string& what);

// Captures what is written to a descriptor (stdout or stderr) while alive.
class CaptureFd {
 public:
  explicit CaptureFd(int fd);
  ~CaptureFd();
  // What was written so far (restores the descriptor first).
  std::string Finish();

 private:
  int fd_, saved_;
  std::string file_;
  bool done_ = false;
};

}  // namespace vxo::testing
