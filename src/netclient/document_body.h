// Inside the network client: the body of a signed document while it arrives, is checked
// against its signature and is read. It lies on pages of its own, so that a reader can
// hand back what it has read while its records grow (a large client's file list is tens
// of megabytes), and so that the memory goes back to the system when it is freed.
#pragma once

#include <cstddef>
#include <string_view>

#include "base/error.h"

namespace vxo::netclient {

class DocumentBody {
 public:
  DocumentBody() = default;
  ~DocumentBody();
  DocumentBody(DocumentBody&& other) noexcept;
  DocumentBody& operator=(DocumentBody&& other) noexcept;
  DocumentBody(const DocumentBody&) = delete;
  DocumentBody& operator=(const DocumentBody&) = delete;

  // Room for `bytes` in all (the answer's announced length).
  [[nodiscard]] Result<void> Reserve(size_t bytes);
  // Fails when memory runs out, and once anything was released.
  [[nodiscard]] Result<void> Append(std::string_view chunk);
  // The bytes so far. After Release, the first bytes given up must not be read.
  std::string_view View() const { return {data_, size_}; }
  size_t Size() const { return size_; }
  // The first `bytes` will not be read again: the whole pages among them go back to
  // the system.
  void Release(size_t bytes);

 private:
  [[nodiscard]] Result<void> grow(size_t capacity);
  void free();

  char* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;  // the mapping's length
  size_t released_ = 0;  // bytes at the start handed back (whole pages)
};

}  // namespace vxo::netclient
