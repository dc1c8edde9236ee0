// The launcher's entry point. Everything that can stop the start ends in fail: an
// error line on stderr, "startup-error.txt" and a message box, exit code 1.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "base/fmt.h"
#include "config/settings.h"
#include "guard/guard.h"
#include "guard/stack.h"
#include "main/entry.h"
#include "main/terminal.h"
#include "platform/desktop.h"
#include "platform/instance.h"
#include "platform/process.h"
#include "selfupdate/selfupdate.h"
#include "ui/window/message_box.h"

namespace vxo::launcher {

// The single-instance lock of the client folder. A launcher that has just updated itself
// started this one (`handover`) and may still be closing: its lock is waited for, up to
// 5 s, rather than taken for another launcher's.
platform::Claim claimInstance(const std::string& launchPath, bool handover) {
  for (int attempt = 0;; ++attempt) {
    platform::Claim claim = platform::ClaimSingleInstance(launchPath);
    if (claim.proceed || !handover || attempt >= 25) return claim;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
}

void fail(const Error& err) {
  platform::AttachParentConsole();
  std::fprintf(stderr, "error: %s\n", err.Message().c_str());
  std::fflush(stderr);
  std::string path = guard::StartupErrorFile(err);
  std::string text = "The launcher could not start.";
  if (!path.empty()) text += "\n\nDetails were saved to:\n" + path + "\n\nPlease send that file to support.";
  ui::window::MessageBox("VXOstrel Launcher", text);
  std::exit(1);
}

int run(std::span<const std::string> args) {
  for (const std::string& a : args) {
    if (a == "--help" || a == "-h") {
      platform::AttachParentConsole();
      auto compiled = config::CompiledIn();
      std::fputs(config::Usage(compiled ? *compiled : config::Properties{}).c_str(), stdout);
      return 0;
    }
  }
  auto cfg = config::Load(args);
  if (!cfg) fail(cfg.error());
  guard::SetVersion(cfg->Version());
  // The console mode would otherwise read a mistyped key or value as not given, and go
  // on in the wrong folder or with the wrong limits: it stops before it touches anything.
  if (cfg->Bool("Headless", false)) {
    if (auto checked = config::CheckCommandLine(args); !checked) fail(checked.error());
  }
  // The build this one replaced, in every run mode.
  const std::string replaced = cfg->String("CleanupOld");
  selfupdate::CleanupOld(replaced);

  if (cfg->Bool("Headless", false)) {
    auto code = runHeadless(*cfg, args);
    if (!code) fail(code.error());
    return *code;
  }

  platform::Claim claim = claimInstance(cfg->LaunchPath(), !replaced.empty());
  if (claim.error) {
    std::fprintf(stderr, "warning: could not claim single-instance lock: %s\n", claim.error->Message().c_str());
  }
  if (!claim.proceed) {
    platform::ActivateExistingWindow();
    return 0;
  }
  auto ran = app::Run(*cfg, std::vector<std::string>(args.begin(), args.end()));
  if (claim.instance) claim.instance->Release();
  if (!ran) fail(ran.error());
  return 0;
}

}  // namespace vxo::launcher

int main(int argc, char** argv) {
  using namespace vxo;
  // Before anything secret is in memory, in both modes. A refusal leaves the system's own
  // setting; there is nobody to tell yet.
  (void)platform::DisableCoreDumps();
  launcher::KeepStreamBytes();
  // Crash files of a start that dies before the log exists go to the fallback folder.
  guard::InstallCrashHandler(logging::Logger::Discard());
  std::vector<std::string> args = platform::Arguments(argc, argv);
  try {
    return launcher::run(args);
  } catch (...) {
    std::string value = guard::CurrentExceptionText();
    guard::Record(logging::Logger::Discard(), "main", value, guard::Symbolize(guard::ThrownFrames()));
    launcher::fail(Errorf("internal error: %v", value));
  }
}
