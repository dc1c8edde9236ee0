#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/desktop.h"
#include "platform/files.h"

namespace vxo::platform {

void MessageBox(std::string_view title, std::string_view text) {
  if (title.find('\0') != std::string_view::npos || text.find('\0') != std::string_view::npos) return;
  std::string box;
  box.reserve(title.size() + text.size() + 4);
  box.append("[").append(title).append("] ").append(text).append("\n");
  (void)WriteAll(STDERR_FILENO, box);
}

bool isRedirected(FileType type) { return type == FileType::Disk || type == FileType::Pipe; }

FileType FileTypeOf(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return FileType::Unknown;
  if (S_ISCHR(st.st_mode)) return FileType::Char;
  if (S_ISREG(st.st_mode)) return FileType::Disk;
  if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) return FileType::Pipe;
  return FileType::Unknown;
}

bool AttachParentConsole() {
  FileType type = FileTypeOf(STDERR_FILENO);
  return type == FileType::Char || isRedirected(type);
}

}  // namespace vxo::platform
