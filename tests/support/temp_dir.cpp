/*
 * Creates and removes temporary folders, reads and writes whole files and trees, and redirects a
 * descriptor into a file. The tree functions build on ReadFile() and WriteFile(), and CaptureFd
 * reads its result back the same way.
 */
#include "support/temp_dir.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vxo::testing {

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "vxo-test-XXXXXX").string();
  // mkdtemp() replaces the XXXXXX in place, so `tmpl` then holds the real name.
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  // With an error code, a failed removal does not throw out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteFile(const std::string& path, const std::string& data) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << data;
}

// The original descriptor is duplicated before dup2() replaces it, so Finish() can put it back.
CaptureFd::CaptureFd(int fd) : fd_(fd), saved_(::dup(fd)) {
  char name[] = "/tmp/vxo-capture-XXXXXX";
  int tmp = ::mkstemp(name);
  file_ = name;
  ::dup2(tmp, fd_);
  ::close(tmp);
}

CaptureFd::~CaptureFd() { Finish(); }

std::string CaptureFd::Finish() {
  // Restores once; the destructor calls Finish() again after an explicit call.
  if (!done_) {
    done_ = true;
    ::dup2(saved_, fd_);
    ::close(saved_);
  }
  std::string text = ReadFile(file_);
  ::unlink(file_.c_str());
  return text;
}

void WriteTree(const std::string& root, const Files& files) {
  for (const auto& [path, content] : files) WriteFile(root + "/" + path, content);
}

Files ReadTree(const std::string& root) {
  Files out;
  std::error_code ec;
  // A missing root sets `ec` and gives an empty map.
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec); !ec && it != decltype(it)();
       it.increment(ec)) {
    if (it->is_regular_file()) out[std::filesystem::relative(it->path(), root).generic_string()] = ReadFile(it->path());
  }
  return out;
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  // Moving on by one counts overlapping matches: "aa" occurs twice in "aaa".
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

}  // namespace vxo::testing
