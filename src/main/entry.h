// The launcher's entry point: configuration, run mode, single instance, fatal errors.
#pragma once

#include <span>
#include <string>

#include "base/error.h"
#include "config/config.h"
#include "manifest/manifest.h"

namespace vxo::launcher {

// Reports a fatal start-up error (stderr, "startup-error.txt", message box) and ends
// the process with exit code 1.
[[noreturn]] void fail(const Error& err);

// The console update mode ("--Headless"): the exit code of a run that started (see
// exit_codes.h), or the error that kept it from starting.
[[nodiscard]] Result<int> runHeadless(const config::Config& cfg, std::span<const std::string> args);

// The entry to install (the configured "VersionType", else the first selectable one)
// and its target version.
[[nodiscard]] Result<std::pair<manifest::Entry, manifest::Version>> selectVersion(const config::Config& cfg,
                                                                                 const manifest::Manifest& m);

// The whole start sequence; returns the exit code of a normal end.
int run(std::span<const std::string> args);

}  // namespace vxo::launcher
