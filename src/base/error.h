// Error values: a message, an optional wrapped cause and an optional typed payload.
// Errors are returned (Result<T>), never thrown. Sentinels are compared by identity,
// so Is(err, kSomething) sees through every layer of wrapping.
#pragma once

#include <any>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vxo {

class Error {
 public:
  // A new, distinct error. Two errors made by separate calls are never Is-equal,
  // even with the same text; that makes a namespace-level Error a sentinel.
  explicit Error(std::string message) : node_(std::make_shared<Node>(Node{std::move(message), nullptr, {}})) {}

  // An error whose text is `message` and whose cause is `cause` (the text usually
  // already contains the cause's text, as Errorf's %w arranges).
  static Error Wrap(std::string message, const Error& cause) {
    return Error(std::make_shared<Node>(Node{std::move(message), cause.node_, {}}));
  }

  // An error carrying a typed payload that As<P> finds through wrapping.
  template <class P>
  static Error WithPayload(std::string message, P payload, const std::optional<Error>& cause = std::nullopt) {
    return Error(std::make_shared<Node>(
        Node{std::move(message), cause ? cause->node_ : nullptr, std::any(std::move(payload))}));
  }

  const std::string& Message() const { return node_->message; }
  std::optional<Error> Cause() const {
    if (!node_->cause) return std::nullopt;
    return Error(node_->cause);
  }
  // Same error value (identity, not text).
  bool SameAs(const Error& other) const { return node_ == other.node_; }

  template <class P>
  const P* Payload() const { return std::any_cast<P>(&node_->payload); }

 private:
  struct Node {
    std::string message;
    std::shared_ptr<const Node> cause;
    std::any payload;
  };
  explicit Error(std::shared_ptr<const Node> node) : node_(std::move(node)) {}

  std::shared_ptr<const Node> node_;
};

// A value or the error that kept it from being made. It cannot be dropped unread: a
// caller that really does not care says so with (void).
template <class T>
class [[nodiscard]] Result : public std::expected<T, Error> {
 public:
  using std::expected<T, Error>::expected;
  // What the monadic operations (transform, and_then ...) give back.
  Result(std::expected<T, Error> e) : std::expected<T, Error>(std::move(e)) {}
};

// The error side of a Result, for `return Fail(err);`.
inline std::unexpected<Error> Fail(Error err) { return std::unexpected<Error>(std::move(err)); }
inline std::unexpected<Error> Fail(std::string message) { return std::unexpected<Error>(Error(std::move(message))); }
// Passes a failed Result's error upward as it is: `if (!r) return Fail(r);`.
template <class T>
std::unexpected<Error> Fail(const Result<T>& failed) {
  return std::unexpected<Error>(failed.error());
}

// Whether `err` or any error it wraps is `target` (by identity).
bool Is(const Error& err, const Error& target);

// The first payload of type P in the chain starting at `err`, or nullptr.
template <class P>
const P* As(const Error& err) {
  for (std::optional<Error> e = err; e; e = e->Cause()) {
    if (const P* p = e->Payload<P>()) return p;
  }
  return nullptr;
}

// What a failed operating-system call meant, whatever system reported it: the
// classes every caller tests (errno on Linux and GetLastError() on Windows are mapped
// to them where the error is made, by the system's own code).
enum class FsError {
  Other,        // anything else
  NotFound,     // no such file or folder (Windows 2, 3)
  IsFolder,     // a folder where a file was meant
  NotFolder,    // a file where a folder was meant on the way
  Locked,       // another program holds the file (sharing or lock violation, 32, 33)
  Denied,       // access denied (5)
  ReadOnly,     // a write-protected medium or file system (19)
  NoSpace,      // the disk or the quota is full (39, 112)
  NameTooLong,  // a name or path longer than the system takes
  Exists,       // something already has the name (183)
  Loop,         // a link where none may be, or too many links on the way
};

// Payload of an error that came from the operating system: the system's own code (an
// errno on Linux; on Windows a GetLastError() code, or an errno of the C runtime) and
// what it means.
struct SystemError {
  int errnum = 0;
  FsError kind = FsError::Other;
};

// The kind of a system's error code (an errno on Linux).
FsError FsErrorFromCode(int code);

// "<what>: <strerror>" carrying the errno and its kind as SystemError.
Error ErrnoError(std::string_view what, int errnum);

#ifdef _WIN32
// The kind of a code of GetLastError().
FsError FsErrorFromWindowsCode(unsigned long code);

// "<what>: <the system's text>" carrying the GetLastError() code and its kind as
// SystemError.
Error WindowsError(std::string_view what, unsigned long code);
#endif

// The errno of the first SystemError in the chain, or 0. Only the system's own code
// may look at it; portable code asks FsErrorOf.
int ErrnoOf(const Error& err);

// The kind of the first SystemError in the chain; none when no system call failed.
std::optional<FsError> FsErrorOf(const Error& err);

// Whether the first SystemError in the chain is of that kind.
inline bool IsFsError(const Error& err, FsError kind) { return FsErrorOf(err) == kind; }

}  // namespace vxo
