// The console's own words for what goes wrong, for a person rather than a programmer: a
// fetch that is tried again, and the "error:" line of a run that failed. Chosen by the
// kind of the failure and, for the version list, by what the connectivity check of its
// address found; never by an error's text. The technical text stays in the log file.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "netclient/diagnose.h"
#include "netclient/netclient.h"

namespace vxo::launcher {

// "could not reach the update server; trying again in 3 s (attempt 2 of 4)".
std::string RetryNotice(const netclient::Retry& r);

// What the "error:" line says of an update that failed: "cancelled", else the error.
std::string PlainError(const Error& err);

// What it says of a version list that could not be fetched from `url` (the first
// address), with what the connectivity check of that address found when one ran:
// "the connection to 127.0.0.1:9 was refused", "the name updates.example was not
// found", "the server answered with error 404 for <url>" ...
std::string PlainFetchError(const Error& err, std::string_view url, const netclient::Diagnosis* diagnosis);

}  // namespace vxo::launcher
