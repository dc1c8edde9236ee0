/*
 * Gives tests a scratch folder, conversion between UTF-8 text and filesystem paths, whole-file and
 * whole-tree reads and writes, and capture of a descriptor. ReadFile and WriteFile take UTF-8
 * strings and convert them with U8Path; the tree functions and the capture read and write their
 * contents through these two.
 */
#include "support/temp_dir.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vxo::testing {

TempDir::TempDir() {
#ifdef _WIN32
  // No mkdtemp: a new folder of a random name (creating it fails when it exists).
  std::random_device random;
  for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
    char name[32];
    std::snprintf(name, sizeof name, "vxo-test-%08x", unsigned(random()));
    std::filesystem::path p = std::filesystem::temp_directory_path() / name;
    if (std::filesystem::create_directory(p)) path_ = p.generic_string();
  }
  if (path_.empty()) throw std::runtime_error("making a temporary folder failed");
#else
  std::string tmpl = (std::filesystem::temp_directory_path() / "vxo-test-XXXXXX").string();
  // mkdtemp replaces the X's in the string's own buffer, so tmpl holds the real folder name
  // afterwards.
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
#endif
}

TempDir::~TempDir() {
  std::error_code ec;
  // Failure is reported through ec, so a folder that cannot be removed raises no exception out of
  // the destructor.
  std::filesystem::remove_all(U8Path(path_), ec);
}

std::filesystem::path U8Path(const std::string& utf8) {
  return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

std::string U8Text(const std::filesystem::path& path) {
  const std::u8string text = path.generic_u8string();
  return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(U8Path(path), std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteFile(const std::string& path, const std::string& data) {
  std::filesystem::create_directories(U8Path(path).parent_path());
  std::ofstream(U8Path(path), std::ios::binary) << data;
}

// The duplicate keeps the original target reachable while fd_ points at the temporary file; Finish
// copies it back.
CaptureFd::CaptureFd(int fd) : fd_(fd), saved_(::dup(fd)) {
  char name[] = "/tmp/vxo-capture-XXXXXX";
  int tmp = ::mkstemp(name);
  file_ = name;
  ::dup2(tmp, fd_);
  ::close(tmp);
}

CaptureFd::~CaptureFd() { Finish(); }

std::string CaptureFd::Finish() {
  if (!done_) {
    // The descriptor is restored once only: the destructor calls Finish again after an explicit
    // call, when saved_ is already closed.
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
  for (auto it = std::filesystem::recursive_directory_iterator(U8Path(root), ec); !ec && it != decltype(it)();
       it.increment(ec)) {
    if (it->is_regular_file()) out[U8Text(std::filesystem::relative(it->path(), U8Path(root)))] = ReadFile(U8Text(it->path()));
  }
  return out;
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  // Stepping on by one character counts overlapping matches too: "aa" occurs twice in "aaa".
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

}  // namespace vxo::testing
