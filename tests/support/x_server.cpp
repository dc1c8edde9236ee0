#include "support/x_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>
#include <utility>

#include "base/fmt.h"

extern char** environ;

namespace vxo::testing {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds kStartLimit{10000};
constexpr milliseconds kStopGrace{2000};
constexpr milliseconds kPollStep{10};

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  Fd& operator=(Fd&& o) noexcept {
    reset(std::exchange(o.fd_, -1));
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return fd_; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

// Both ends close on exec: a child gets only what its spawn hands it.
Result<std::pair<Fd, Fd>> makePipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return Fail(ErrnoError("pipe", errno));
  return std::pair<Fd, Fd>(Fd(fds[0]), Fd(fds[1]));
}

// A socket rather than a pipe for a child's stdin: send() then reports EPIPE when the
// child stops reading instead of raising SIGPIPE in the test.
Result<std::pair<Fd, Fd>> makeInputChannel() {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return Fail(ErrnoError("socketpair", errno));
  return std::pair<Fd, Fd>(Fd(fds[0]), Fd(fds[1]));
}

// Where a child's standard stream goes: one of our descriptors, or one of these.
constexpr int kNull = -1;
constexpr int kInherit = -2;

struct Stdio {
  int in = kNull, out = kNull, err = kInherit;
  int keep = -1;  // a descriptor passed on under its own number
};

// Starts a program found on $PATH with DISPLAY set to `display` (unset when empty),
// default signal handling and an empty signal mask.
Result<pid_t> spawn(const std::vector<std::string>& argv, const std::string& display, const Stdio& io) {
  if (argv.empty()) return Fail("start: no program given");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const int streams[3] = {io.in, io.out, io.err};
  for (int i = 0; i < 3; ++i) {
    if (streams[i] == kNull) {
      posix_spawn_file_actions_addopen(&actions, i, "/dev/null", i == 0 ? O_RDONLY : O_WRONLY, 0);
    } else if (streams[i] >= 0) {
      posix_spawn_file_actions_adddup2(&actions, streams[i], i);
    }
  }
  // dup2 onto the same number clears close-on-exec, which is all it takes.
  if (io.keep >= 0) posix_spawn_file_actions_adddup2(&actions, io.keep, io.keep);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::strncmp(*e, "DISPLAY=", 8) != 0) env.emplace_back(*e);
  }
  if (!display.empty()) env.push_back("DISPLAY=" + display);
  std::vector<char*> args, envp;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = -1;
  int rc = ::posix_spawnp(&pid, argv[0].c_str(), &actions, &attr, args.data(), envp.data());
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return Fail(ErrnoError(Sprintf("start %s", argv[0]), rc));
  return pid;
}

// Waits up to `limit` for a child to end: its wait status, or nothing while it runs.
std::optional<int> reapWithin(pid_t pid, milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  for (;;) {
    int status = 0;
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) return status;
    if (r < 0 && errno != EINTR) return 0;  // not a child of ours (any more)
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(milliseconds(2));
  }
}

// Ends a child (SIGTERM, SIGKILL after `grace`) and reaps it; true when it was killed.
bool stopChild(pid_t& pid, milliseconds grace) {
  if (pid <= 0) return false;
  ::kill(pid, SIGTERM);
  bool killed = false;
  if (!reapWithin(pid, grace)) {
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    killed = true;
  }
  pid = -1;
  return killed;
}

std::string describeStatus(int status) {
  if (WIFEXITED(status)) return Sprintf("exit status %d", WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return Sprintf("killed by signal %d", WTERMSIG(status));
  return "ended";
}

ExitStatus exitStatusOf(int status) {
  if (WIFEXITED(status)) return {WEXITSTATUS(status), 0};
  return {-1, WIFSIGNALED(status) ? WTERMSIG(status) : 0};
}

std::string joinArgs(const std::vector<std::string>& argv) {
  std::string s;
  for (const auto& a : argv) {
    if (!s.empty()) s += ' ';
    s += a;
  }
  return s;
}

// Appends what can be read now; false at end of file.
bool readAvailable(int fd, std::string& out) {
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
  }
}

Result<std::string> runCommand(const std::string& display, const std::vector<std::string>& argv,
                               const std::string_view* input, milliseconds limit) {
  const std::string what = joinArgs(argv);
  auto out = makePipe();
  if (!out) return Fail(Errorf("%s: %w", what, out.error()));
  Fd ours, theirs;
  if (input != nullptr) {
    auto channel = makeInputChannel();
    if (!channel) return Fail(Errorf("%s: %w", what, channel.error()));
    ours = std::move(channel->first);
    theirs = std::move(channel->second);
  }
  auto pid = spawn(argv, display, Stdio{.in = input ? theirs.get() : kNull, .out = out->second.get()});
  if (!pid) return Fail(pid);
  out->second.reset();
  theirs.reset();
  Fd& output = out->first;
  ::fcntl(output.get(), F_SETFL, O_NONBLOCK);
  std::string_view pending = input ? *input : std::string_view();
  if (pending.empty()) ours.reset();

  // stdin and stdout are served together, so that neither side waits on a full pipe.
  std::string text;
  const auto deadline = Clock::now() + limit;
  int status = 0;
  for (;;) {
    pid_t r = ::waitpid(*pid, &status, WNOHANG);
    if (r == *pid) break;
    if (Clock::now() >= deadline) {
      ::kill(*pid, SIGKILL);
      while (::waitpid(*pid, nullptr, 0) < 0 && errno == EINTR) {
      }
      return Fail(Errorf("%s: still running after %v, killed", what, limit));
    }
    pollfd fds[2];
    nfds_t n = 0;
    if (output.get() >= 0) fds[n++] = {output.get(), POLLIN, 0};
    if (ours.get() >= 0) fds[n++] = {ours.get(), POLLOUT, 0};
    ::poll(fds, n, 5);
    if (output.get() >= 0 && !readAvailable(output.get(), text)) output.reset();
    if (ours.get() >= 0) {
      ssize_t sent = ::send(ours.get(), pending.data(), pending.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (sent > 0) pending.remove_prefix(static_cast<size_t>(sent));
      if (pending.empty() || (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) ours.reset();
    }
  }
  // Once the program has ended the pipe holds all it wrote; a background child it left
  // holding the pipe (xclip forks, for one) must not keep us waiting for end of file.
  if (output.get() >= 0) readAvailable(output.get(), text);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return Fail(Error::WithPayload(Sprintf("%s: %s", what, describeStatus(status)), exitStatusOf(status)));
  }
  return text;
}

Result<void> succeeded(const Result<std::string>& r) {
  if (!r) return Fail(r);
  return {};
}

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeDeleter>;

}  // namespace

// The helper's own client connection, opened once when the server is ready: every
// query uses it, so that the helper never connects while a window under test does (the
// X authority lookup of libxcb is not safe to run on two threads at once).
class XConnection {
 public:
  static Result<XConnection> Open(const std::string& display) {
    int screen = 0;
    xcb_connection_t* c = xcb_connect(display.c_str(), &screen);
    if (int err = xcb_connection_has_error(c)) {
      xcb_disconnect(c);
      return Fail(Errorf("connect to X display %s: xcb error %d", display, err));
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screen && it.rem > 0; ++i) xcb_screen_next(&it);
    if (it.rem <= 0) {
      xcb_disconnect(c);
      return Fail(Errorf("X display %s has no screen %d", display, screen));
    }
    return XConnection(c, it.data);
  }
  XConnection(XConnection&& o) noexcept : c_(std::exchange(o.c_, nullptr)), screen_(o.screen_) {}
  XConnection& operator=(XConnection&&) = delete;
  ~XConnection() {
    if (c_ != nullptr) xcb_disconnect(c_);
  }

  xcb_connection_t* get() const { return c_; }
  const xcb_screen_t& screen() const { return *screen_; }
  xcb_window_t root() const { return screen_->root; }

  xcb_atom_t atom(const char* name) const {
    Reply<xcb_intern_atom_reply_t> r(
        xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
  }

  Result<xcb_window_t> selectionOwner(xcb_atom_t selection) const {
    Reply<xcb_get_selection_owner_reply_t> r(
        xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, selection), nullptr));
    if (!r) return Fail("get selection owner: no reply");
    return r->owner;
  }

  // Waits for the server to carry out a checked request.
  Result<void> check(xcb_void_cookie_t cookie, std::string_view what) const {
    if (xcb_generic_error_t* e = xcb_request_check(c_, cookie)) {
      int code = e->error_code;
      std::free(e);
      return Fail(Errorf("%s: X error %d", what, code));
    }
    return {};
  }

 private:
  XConnection(xcb_connection_t* c, const xcb_screen_t* screen) : c_(c), screen_(screen) {}
  xcb_connection_t* c_;
  const xcb_screen_t* screen_;
};

namespace {

bool classMatches(const xcb_get_property_reply_t& prop, const std::string& wmClass) {
  if (prop.format != 8) return false;
  // WM_CLASS holds two NUL-terminated names: the instance, then the class.
  std::string_view value(static_cast<const char*>(xcb_get_property_value(&prop)),
                         static_cast<size_t>(xcb_get_property_value_length(&prop)));
  while (!value.empty()) {
    size_t end = value.find('\0');
    if (value.substr(0, end) == wmClass) return true;
    if (end == std::string_view::npos) break;
    value.remove_prefix(end + 1);
  }
  return false;
}

// A viewable window with this WM_CLASS name, searched level by level from the root
// (one round trip per level: the requests of a level go out together).
std::optional<xcb_window_t> findViewable(const XConnection& conn, const std::string& wmClass) {
  xcb_connection_t* c = conn.get();
  std::vector<xcb_window_t> level{conn.root()};
  while (!level.empty()) {
    std::vector<xcb_query_tree_cookie_t> trees;
    std::vector<xcb_get_window_attributes_cookie_t> attrs;
    std::vector<xcb_get_property_cookie_t> classes;
    for (xcb_window_t w : level) {
      trees.push_back(xcb_query_tree(c, w));
      attrs.push_back(xcb_get_window_attributes(c, w));
      classes.push_back(xcb_get_property(c, 0, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 1024));
    }
    std::vector<xcb_window_t> next;
    std::optional<xcb_window_t> found;
    for (size_t i = 0; i < level.size(); ++i) {
      // A window destroyed meanwhile answers with errors: it is simply skipped.
      xcb_generic_error_t* errors[3] = {};
      Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, trees[i], &errors[0]));
      Reply<xcb_get_window_attributes_reply_t> attr(xcb_get_window_attributes_reply(c, attrs[i], &errors[1]));
      Reply<xcb_get_property_reply_t> cls(xcb_get_property_reply(c, classes[i], &errors[2]));
      for (auto* e : errors) std::free(e);
      if (!found && attr && attr->map_state == XCB_MAP_STATE_VIEWABLE && cls && classMatches(*cls, wmClass)) {
        found = level[i];
      }
      if (tree) {
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        next.insert(next.end(), children, children + xcb_query_tree_children_length(tree.get()));
      }
    }
    if (found) return found;
    level = std::move(next);
  }
  return std::nullopt;
}

// Whether ZPixmap images of the root are 32-bit little-endian words with red, green
// and blue in bits 16, 8 and 0 (as Xvfb makes a 24-bit screen).
bool rootIsXRGB32(const xcb_setup_t* setup, const xcb_screen_t& screen) {
  if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST || screen.root_depth != 24) return false;
  bool words = false;
  for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem > 0; xcb_format_next(&f)) {
    if (f.data->depth == 24) words = f.data->bits_per_pixel == 32 && f.data->scanline_pad == 32;
  }
  if (!words) return false;
  for (auto d = xcb_screen_allowed_depths_iterator(&screen); d.rem > 0; xcb_depth_next(&d)) {
    for (auto v = xcb_depth_visuals_iterator(d.data); v.rem > 0; xcb_visualtype_next(&v)) {
      if (v.data->visual_id == screen.root_visual) {
        return v.data->red_mask == 0xff0000 && v.data->green_mask == 0xff00 && v.data->blue_mask == 0xff;
      }
    }
  }
  return false;
}

}  // namespace

Result<std::unique_ptr<XServer>> XServer::Start(const XServerOptions& options) {
  if (options.width <= 0 || options.height <= 0) {
    return Fail(Errorf("x server: no screen of %dx%d", options.width, options.height));
  }
  // The destructor stops whatever a failed start left running.
  std::unique_ptr<XServer> server(new XServer());
  if (auto r = server->startServer(options); !r) return Fail(r);
  if (options.compositor) {
    if (auto r = server->startCompositor(); !r) return Fail(r);
  }
  if (options.dpi > 0) {
    if (auto r = server->SetDPI(options.dpi); !r) return Fail(r);
  }
  return server;
}

Result<void> XServer::startServer(const XServerOptions& options) {
  char path[] = "/tmp/vxo-xserver-XXXXXX.log";
  log_ = ::mkostemps(path, 4, O_APPEND | O_CLOEXEC);
  if (log_ < 0) return Fail(ErrnoError("x server: create its log", errno));
  // Read through the descriptor only: no file is left behind, however the test ends.
  ::unlink(path);
  auto displayPipe = makePipe();
  if (!displayPipe) return Fail(Errorf("x server: %w", displayPipe.error()));
  auto& [readEnd, writeEnd] = *displayPipe;

  // -displayfd: the server takes the first free display and writes its number there
  // once it listens. -noreset: without it the server resets when its last client
  // leaves, which would drop the resources, work area and selections set by tools
  // that have exited.
  std::vector<std::string> argv = {"Xvfb",    "-displayfd", std::to_string(writeEnd.get()),
                                   "-screen", "0",          Sprintf("%dx%dx24", options.width, options.height)};
  argv.insert(argv.end(), {"-nolisten", "tcp", "-noreset", "-br"});
  argv.insert(argv.end(), {options.sharedMemory ? "+extension" : "-extension", "MIT-SHM", "+extension", "Composite",
                           "+extension", "RENDER"});
  auto pid = spawn(argv, "", Stdio{.in = kNull, .out = log_, .err = log_, .keep = writeEnd.get()});
  if (!pid) return Fail(Errorf("x server: %w", pid.error()));
  server_ = *pid;
  writeEnd.reset();

  const auto deadline = Clock::now() + kStartLimit;
  std::string number;
  while (number.find('\n') == std::string::npos) {
    auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    pollfd pfd{readEnd.get(), POLLIN, 0};
    int ready = ::poll(&pfd, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buf[32];
    ssize_t n = ::read(readEnd.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the server closed it without a number: it is ending
    number.append(buf, static_cast<size_t>(n));
  }
  number = number.substr(0, number.find('\n'));
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
    std::string why = "gave no display number within " + FormatDuration(kStartLimit);
    if (auto status = reapWithin(server_, milliseconds(500))) {
      server_ = -1;
      why = describeStatus(*status);
    }
    return Fail(Errorf("x server: Xvfb %s%s", why, logTail()));
  }
  display_ = ":" + number;

  for (;;) {
    if (auto c = XConnection::Open(display_)) {
      conn_.reset(new XConnection(std::move(*c)));
      return {};
    }
    if (auto status = reapWithin(server_, milliseconds(0))) {
      server_ = -1;
      return Fail(Errorf("x server: Xvfb on %s ended (%s)%s", display_, describeStatus(*status), logTail()));
    }
    if (Clock::now() >= deadline) {
      return Fail(Errorf("x server: %s accepts no connection after %v%s", display_, kStartLimit, logTail()));
    }
    std::this_thread::sleep_for(kPollStep);
  }
}

Result<void> XServer::startCompositor() {
  auto pid = spawn({"xcompmgr", "-n"}, display_, Stdio{.in = kNull, .out = log_, .err = log_});
  if (!pid) return Fail(Errorf("compositing manager: %w", pid.error()));
  compositor_ = *pid;
  const XConnection* conn = conn_.get();
  // It has started once it owns the compositing manager selection of screen 0.
  const xcb_atom_t selection = conn->atom("_NET_WM_CM_S0");
  const auto deadline = Clock::now() + kStartLimit;
  for (;;) {
    auto owner = conn->selectionOwner(selection);
    if (!owner) return Fail(Errorf("compositing manager: %w", owner.error()));
    if (*owner != XCB_NONE) return {};
    if (auto status = reapWithin(compositor_, milliseconds(0))) {
      compositor_ = -1;
      return Fail(Errorf("compositing manager: xcompmgr ended (%s)%s", describeStatus(*status), logTail()));
    }
    if (Clock::now() >= deadline) {
      return Fail(Errorf("compositing manager: _NET_WM_CM_S0 has no owner after %v%s", kStartLimit, logTail()));
    }
    std::this_thread::sleep_for(kPollStep);
  }
}

XServer::~XServer() {
  conn_.reset();
  stopClipboardOwner();
  stopChild(compositor_, kStopGrace);
  if (stopChild(server_, kStopGrace) && !display_.empty()) {
    // A killed server leaves its socket and lock file behind.
    const std::string number = display_.substr(1);
    ::unlink(("/tmp/.X11-unix/X" + number).c_str());
    ::unlink(("/tmp/.X" + number + "-lock").c_str());
  }
  if (log_ >= 0) ::close(log_);
}

std::string XServer::logTail() const {
  constexpr off_t kKeep = 2000;
  struct stat st;
  if (::fstat(log_, &st) != 0 || st.st_size <= 0) return "";
  const off_t size = st.st_size;
  const off_t from = size > kKeep ? size - kKeep : 0;
  std::string text(static_cast<size_t>(size - from), '\0');
  ssize_t n = ::pread(log_, text.data(), text.size(), from);
  text.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return (from > 0 ? "; its output ends:\n..." : "; its output:\n") + text;
}

void XServer::Export() const { ::setenv("DISPLAY", display_.c_str(), 1); }

Result<std::string> XServer::Run(const std::vector<std::string>& argv, milliseconds limit) const {
  return runCommand(display_, argv, nullptr, limit);
}

Result<std::string> XServer::RunWithInput(const std::vector<std::string>& argv, std::string_view input,
                                          milliseconds limit) const {
  return runCommand(display_, argv, &input, limit);
}

Result<void> XServer::SetDPI(int dpi) const {
  if (dpi <= 0) return Fail(Errorf("set dpi: %d is no resolution", dpi));
  // -nocpp: the line needs no preprocessor, and cpp need not be installed.
  return succeeded(RunWithInput({"xrdb", "-nocpp", "-merge"}, Sprintf("Xft.dpi: %d\n", dpi)));
}

Result<void> XServer::SetWorkArea(int x, int y, int width, int height) const {
  const XConnection* conn = conn_.get();
  const uint32_t values[4] = {static_cast<uint32_t>(x), static_cast<uint32_t>(y), static_cast<uint32_t>(width),
                              static_cast<uint32_t>(height)};
  return conn->check(xcb_change_property_checked(conn->get(), XCB_PROP_MODE_REPLACE, conn->root(),
                                                 conn->atom("_NET_WORKAREA"), XCB_ATOM_CARDINAL, 32, 4, values),
                     "set _NET_WORKAREA");
}

Result<void> XServer::ClearWorkArea() const {
  const XConnection* conn = conn_.get();
  return conn->check(xcb_delete_property_checked(conn->get(), conn->root(), conn->atom("_NET_WORKAREA")),
                     "remove _NET_WORKAREA");
}

void XServer::stopClipboardOwner() const {
  std::lock_guard lock(clipboardMu_);
  pid_t pid = clipboardOwner_;
  stopChild(pid, kStopGrace);
  clipboardOwner_ = -1;
}

Result<void> XServer::ClearClipboard() const {
  stopClipboardOwner();
  // Whoever else holds it (the window under test, say) gives it up too.
  const XConnection* conn = conn_.get();
  return conn->check(xcb_set_selection_owner_checked(conn->get(), XCB_NONE, conn->atom("CLIPBOARD"), XCB_CURRENT_TIME),
                     "clear the clipboard");
}

Result<void> XServer::SetClipboard(const std::string& text) const {
  if (auto r = ClearClipboard(); !r) return Fail(r);
  auto channel = makeInputChannel();
  if (!channel) return Fail(Errorf("set the clipboard: %w", channel.error()));
  auto& [ours, theirs] = *channel;
  // -quiet keeps xclip in the foreground: the process we track is the one serving.
  auto pid = spawn({"xclip", "-selection", "clipboard", "-quiet"}, display_,
                   Stdio{.in = theirs.get(), .out = log_, .err = log_});
  if (!pid) return Fail(Errorf("set the clipboard: %w", pid.error()));
  {
    std::lock_guard lock(clipboardMu_);
    clipboardOwner_ = *pid;
  }
  theirs.reset();
  // xclip reads all of its input before it claims the selection.
  std::string_view pending = text;
  while (!pending.empty()) {
    ssize_t sent = ::send(ours.get(), pending.data(), pending.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0) return Fail(Errorf("set the clipboard: %w", ErrnoError("write to xclip", errno)));
    pending.remove_prefix(static_cast<size_t>(sent));
  }
  ours.reset();

  const XConnection* conn = conn_.get();
  const xcb_atom_t clipboard = conn->atom("CLIPBOARD");
  const auto deadline = Clock::now() + kStartLimit;
  for (;;) {
    auto owner = conn->selectionOwner(clipboard);
    if (!owner) return Fail(Errorf("set the clipboard: %w", owner.error()));
    if (*owner != XCB_NONE) return {};
    if (auto status = reapWithin(*pid, milliseconds(0))) {
      std::lock_guard lock(clipboardMu_);
      clipboardOwner_ = -1;
      return Fail(Errorf("set the clipboard: xclip ended (%s)%s", describeStatus(*status), logTail()));
    }
    if (Clock::now() >= deadline) return Fail(Errorf("set the clipboard: no owner after %v", kStartLimit));
    std::this_thread::sleep_for(kPollStep);
  }
}

Result<uint32_t> XServer::FindWindow(const std::string& wmClass, milliseconds limit) const {
  const XConnection* conn = conn_.get();
  const auto deadline = Clock::now() + limit;
  for (;;) {
    if (auto window = findViewable(*conn, wmClass)) return *window;
    if (Clock::now() >= deadline) return Fail(Errorf("no mapped window of class %q after %v", wmClass, limit));
    std::this_thread::sleep_for(kPollStep);
  }
}

Result<XServer::Geometry> XServer::WindowGeometry(uint32_t window) const {
  const XConnection* conn = conn_.get();
  xcb_connection_t* c = conn->get();
  auto geometryCookie = xcb_get_geometry(c, window);
  auto originCookie = xcb_translate_coordinates(c, window, conn->root(), 0, 0);
  xcb_generic_error_t* errors[2] = {};
  Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, geometryCookie, &errors[0]));
  Reply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(c, originCookie, &errors[1]));
  for (auto* e : errors) std::free(e);
  if (!geometry || !origin) return Fail(Errorf("window 0x%x: no such window", window));
  return Geometry{origin->dst_x, origin->dst_y, geometry->width, geometry->height};
}

Result<void> XServer::MouseMove(uint32_t window, int x, int y) const {
  // Screen coordinates worked out here: xdotool would read a negative number as an option.
  auto g = WindowGeometry(window);
  if (!g) return Fail(g);
  const int sx = g->x + x, sy = g->y + y;
  if (sx < 0 || sy < 0) return Fail(Errorf("move the pointer: %d,%d is off the screen", sx, sy));
  return succeeded(Run({"xdotool", "mousemove", std::to_string(sx), std::to_string(sy)}));
}

Result<void> XServer::MouseDown() const { return succeeded(Run({"xdotool", "mousedown", "1"})); }

Result<void> XServer::MouseUp() const { return succeeded(Run({"xdotool", "mouseup", "1"})); }

Result<void> XServer::Click(uint32_t window, int x, int y) const {
  if (auto r = MouseMove(window, x, y); !r) return r;
  return succeeded(Run({"xdotool", "click", "1"}));
}

Result<void> XServer::Type(const std::string& utf8) const {
  return succeeded(Run({"xdotool", "type", "--", utf8},
                       std::chrono::seconds(5) + milliseconds(50 * static_cast<int64_t>(utf8.size()))));
}

Result<void> XServer::Key(const std::string& combo) const { return succeeded(Run({"xdotool", "key", "--", combo})); }

Result<XServer::Shot> XServer::Screenshot(int x, int y, int width, int height) const {
  const XConnection* conn = conn_.get();
  xcb_connection_t* c = conn->get();
  // The screen's current size (RandR may have changed it since the connection setup).
  Reply<xcb_get_geometry_reply_t> root(xcb_get_geometry_reply(c, xcb_get_geometry(c, conn->root()), nullptr));
  if (!root) return Fail("screenshot: the root window has no geometry");
  if (width <= 0 || height <= 0 || x < 0 || y < 0 || x + width > root->width || y + height > root->height) {
    return Fail(
        Errorf("screenshot: %dx%d+%d+%d is not on the %dx%d screen", width, height, x, y, root->width, root->height));
  }
  if (!rootIsXRGB32(xcb_get_setup(c), conn->screen())) return Fail("screenshot: the screen is not 32-bit XRGB");
  xcb_generic_error_t* error = nullptr;
  Reply<xcb_get_image_reply_t> image(xcb_get_image_reply(
      c,
      xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, conn->root(), static_cast<int16_t>(x), static_cast<int16_t>(y),
                    static_cast<uint16_t>(width), static_cast<uint16_t>(height), ~0u),
      &error));
  if (!image) {
    int code = error ? error->error_code : 0;
    std::free(error);
    return Fail(Errorf("screenshot: X error %d", code));
  }
  const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
  if (static_cast<size_t>(xcb_get_image_data_length(image.get())) < pixels * 4) {
    return Fail("screenshot: the image is shorter than its size");
  }
  const uint8_t* in = xcb_get_image_data(image.get());
  Shot shot{width, height, std::vector<uint8_t>(pixels * 4)};
  for (size_t i = 0; i < pixels; ++i) {
    // Little-endian XRGB words: blue, green, red, unused.
    shot.rgba[i * 4 + 0] = in[i * 4 + 2];
    shot.rgba[i * 4 + 1] = in[i * 4 + 1];
    shot.rgba[i * 4 + 2] = in[i * 4 + 0];
    shot.rgba[i * 4 + 3] = 255;
  }
  return shot;
}

}  // namespace vxo::testing
