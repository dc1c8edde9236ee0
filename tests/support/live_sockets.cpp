#include "support/live_sockets.h"

#include "support/sockets.h"


namespace vxo::testing {
namespace {

// What a tracked SSL object carries, so that freeing it untracks its socket.
struct Entry {
  LiveSockets* owner;
  int fd;
};

// Process-wide ex_data slots: one on the context (its LiveSockets), one on each SSL
// (its Entry, deleted by the free callback when the SSL object is freed).
struct Slots {
  int ctx, ssl;
};

const Slots& GetSlots(CRYPTO_EX_free* onFree) {
  static const Slots slots{SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr),
                           SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, onFree)};
  return slots;
}

}  // namespace

bool LiveSockets::Attach(SSL_CTX& ctx) {
  const Slots& slots = GetSlots(&LiveSockets::OnFree);
  if (slots.ctx < 0 || slots.ssl < 0) return false;
  SSL_CTX_set_ex_data(&ctx, slots.ctx, this);
  SSL_CTX_set_info_callback(&ctx, &LiveSockets::OnInfo);
  return true;
}

void LiveSockets::OnInfo(const SSL* ssl, int where, int) {
  if (!(where & SSL_CB_HANDSHAKE_START)) return;
  const Slots& slots = GetSlots(&LiveSockets::OnFree);
  SSL* s = const_cast<SSL*>(ssl);  // the callback gets const, ex_data wants mutable
  if (SSL_get_ex_data(s, slots.ssl)) return;  // already tracked (a second handshake)
  auto* owner = static_cast<LiveSockets*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), slots.ctx));
  const int fd = SSL_get_fd(ssl);
  if (!owner || fd < 0) return;
  SSL_set_ex_data(s, slots.ssl, new Entry{owner, fd});
  owner->Add(fd);
}

void LiveSockets::OnFree(void*, void* ptr, CRYPTO_EX_DATA*, int, long, void*) {
  // Called for every SSL object in the process, most of them not ours (ptr null).
  auto* entry = static_cast<Entry*>(ptr);
  if (!entry) return;
  entry->owner->Remove(entry->fd);
  delete entry;
}

void LiveSockets::Add(int fd) {
  std::lock_guard lock(mu_);
  fds_.insert(fd);
  if (closed_) ::shutdown(static_cast<Socket>(fd), kShutBoth);
}

void LiveSockets::Remove(int fd) {
  std::lock_guard lock(mu_);
  if (auto it = fds_.find(fd); it != fds_.end()) fds_.erase(it);
}

void LiveSockets::ShutdownAll() {
  std::lock_guard lock(mu_);
  closed_ = true;
  // Safe against descriptor reuse: an entry leaves the set before its socket is closed.
  for (int fd : fds_) ::shutdown(static_cast<Socket>(fd), kShutBoth);
}

}  // namespace vxo::testing
