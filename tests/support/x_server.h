// A private X server for window tests: Xvfb on a display of its own, optionally with a
// compositing manager, and the tools a test needs to shape its desktop (DPI, work area,
// clipboard) and to act on a window as a user would (pointer, keyboard, screenshots).
// Everything it starts is stopped and reaped by its destructor, also when a test fails.
#pragma once

#include <sys/types.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace vxo::testing {

class XConnection;

struct XServerOptions {
  int width = 1920, height = 1080;  // the screen, 24-bit depth
  // Runs a compositing manager, which owns _NET_WM_CM_S0 and gives windows per-pixel
  // alpha. It paints the bare root grey (0x80) instead of black.
  bool compositor = false;
  // Offers shared-memory images (MIT-SHM); without them clients send their pixels in
  // requests.
  bool sharedMemory = true;
  int dpi = 0;  // above 0: "Xft.dpi" in RESOURCE_MANAGER before Start returns
};

// Payload of the error of a command that ran and did not succeed.
struct ExitStatus {
  int code = -1;  // -1 when a signal ended it
  int signal = 0;
};

class XServer {
 public:
  // Starts Xvfb on a display it picks itself and waits until it accepts connections
  // (then for the compositing manager, if asked). Leaves the process environment alone.
  static Result<std::unique_ptr<XServer>> Start(const XServerOptions& options = {});
  // Stops the clipboard owner, the compositing manager and the server (SIGTERM, then
  // SIGKILL after a short wait) and reaps them.
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  const std::string& Display() const { return display_; }  // ":N"
  // Points $DISPLAY of this process at this server, for code that reads it.
  void Export() const;

  // Runs a program found on $PATH (argv, no shell) with DISPLAY set to this server,
  // stdin empty and stderr passed through, and returns its stdout. A non-zero exit is
  // an error with an ExitStatus payload; a program still running at `limit` is killed.
  Result<std::string> Run(const std::vector<std::string>& argv,
                          std::chrono::milliseconds limit = std::chrono::seconds(5)) const;
  // The same with `input` on the program's stdin.
  Result<std::string> RunWithInput(const std::vector<std::string>& argv, std::string_view input,
                                   std::chrono::milliseconds limit = std::chrono::seconds(5)) const;

  // Merges "Xft.dpi: <dpi>" into the RESOURCE_MANAGER resources (xrdb).
  Result<void> SetDPI(int dpi) const;
  // _NET_WORKAREA of the root window: x, y, width, height.
  Result<void> SetWorkArea(int x, int y, int width, int height) const;
  Result<void> ClearWorkArea() const;
  // Makes `text` the CLIPBOARD selection, served by a background xclip until the
  // clipboard is cleared or set again, or the server stops.
  Result<void> SetClipboard(const std::string& text) const;
  // Leaves the CLIPBOARD selection without an owner, whoever held it.
  Result<void> ClearClipboard() const;

  // The first viewable window whose WM_CLASS instance or class name is exactly
  // `wmClass`, waiting up to `limit` for one to be mapped.
  Result<uint32_t> FindWindow(const std::string& wmClass,
                              std::chrono::milliseconds limit = std::chrono::seconds(5)) const;

  // Input through the XTEST extension (xdotool). Points are relative to the window's
  // top-left corner inside its border; the button is always the first one.
  Result<void> MouseMove(uint32_t window, int x, int y) const;
  Result<void> MouseDown() const;
  Result<void> MouseUp() const;
  Result<void> Click(uint32_t window, int x, int y) const;
  // Types UTF-8 text key by key.
  Result<void> Type(const std::string& utf8) const;
  // Presses and releases a key combination such as "ctrl+v" or "Return".
  Result<void> Key(const std::string& combo) const;

  // Where the window is on the screen: its top-left corner inside its border, and
  // its size.
  struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Geometry&) const = default;
  };
  Result<Geometry> WindowGeometry(uint32_t window) const;

  // What the screen shows in an area: opaque RGBA pixels (alpha 255), rows of
  // width × 4 bytes without gaps. The area must lie on the screen.
  struct Shot {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    std::array<uint8_t, 4> At(int x, int y) const {
      const uint8_t* p = rgba.data() + (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
      return {p[0], p[1], p[2], p[3]};
    }
  };
  Result<Shot> Screenshot(int x, int y, int width, int height) const;

 private:
  XServer() = default;
  Result<void> startServer(const XServerOptions& options);
  Result<void> startCompositor();
  std::string logTail() const;
  void stopClipboardOwner() const;

  std::string display_;
  std::unique_ptr<XConnection> conn_;  // opened once the server accepts connections
  int log_ = -1;  // an unlinked file: what the server and the programs it runs print
  pid_t server_ = -1;
  pid_t compositor_ = -1;
  mutable std::mutex clipboardMu_;
  mutable pid_t clipboardOwner_ = -1;  // the xclip serving SetClipboard's text
};

}  // namespace vxo::testing
