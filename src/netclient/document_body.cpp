/*
 * Keeps a growing byte buffer in one contiguous page mapping, replaced by a larger one when an
 * append doesn't fit. Growth copies every held byte, so it must come before the first release;
 * after that, appends fail and reservations do nothing. Releasing hands back leading pages but
 * leaves the size and start address alone, so offsets stay valid.
 */
#include "netclient/document_body.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "base/fmt.h"
#include "platform/pages.h"

namespace vxo::netclient {

namespace {

constexpr size_t kFirstCapacity = 64u << 10;

size_t roundUp(size_t n, size_t page) { return (n + page - 1) / page * page; }

}  // namespace

DocumentBody::~DocumentBody() { free(); }

DocumentBody::DocumentBody(DocumentBody&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)),
      released_(std::exchange(other.released_, 0)) {}

DocumentBody& DocumentBody::operator=(DocumentBody&& other) noexcept {
  if (this != &other) {
    free();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    released_ = std::exchange(other.released_, 0);
  }
  return *this;
}

void DocumentBody::free() {
  // capacity_ still counts released pages, so the whole mapping goes at once.
  if (data_) platform::UnmapPages(data_, capacity_);
  data_ = nullptr;
  size_ = capacity_ = released_ = 0;
}

Result<void> DocumentBody::grow(size_t capacity) {
  capacity = roundUp(capacity, platform::PageSize());
  void* p = platform::MapPages(capacity);
  // Failing here leaves the old mapping and its bytes untouched.
  if (!p) return Fail(Errorf("no memory for a document of %d bytes", capacity));
  // Growing happens while the body arrives, before anything is released.
  if (size_ != 0) std::memcpy(p, data_, size_);
  if (data_) platform::UnmapPages(data_, capacity_);
  data_ = static_cast<char*>(p);
  capacity_ = capacity;
  return {};
}

Result<void> DocumentBody::Reserve(size_t bytes) {
  if (bytes <= capacity_ || released_ != 0) return {};
  return grow(bytes);
}

Result<void> DocumentBody::Append(std::string_view chunk) {
  if (released_ != 0) return Fail(Error("a document's body grew after it was given up"));
  // size_ never exceeds capacity_, so this subtraction cannot wrap, whereas adding the sizes
  // could.
  if (chunk.size() > capacity_ - size_) {
    size_t capacity = capacity_ == 0 ? kFirstCapacity : capacity_;
    while (capacity - size_ < chunk.size()) capacity *= 2;
    if (auto r = grow(capacity); !r) return r;
  }
  std::memcpy(data_ + size_, chunk.data(), chunk.size());
  size_ += chunk.size();
  return {};
}

void DocumentBody::Release(size_t bytes) {
  const size_t page = platform::PageSize();
  // Rounds down so that a partly read page stays: with 4096-byte pages, 12298 of 20000 bytes gives
  // 12288.
  const size_t end = std::min(bytes, size_) / page * page;
  if (end <= released_) return;
  platform::ReleasePages(data_ + released_, end - released_);
  released_ = end;
}

}  // namespace vxo::netclient
