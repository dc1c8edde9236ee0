/*
 * Chooses the words that end an update run, and turns a stored message into text in a given
 * language. The choice keeps only a key and its arguments; the bundle is consulted when Render
 * runs.
 */
#include "app/outcome.h"

#include "updater/failure_words.h"

namespace vxo::app {

std::string Phrase::Render(const i18n::Bundle& texts, std::string_view language) const {
  if (key.empty()) return fixed;
  std::vector<FmtArg> list;
  list.reserve(args.size());
  for (const Arg& a : args) {
    std::visit([&list](const auto& v) { list.emplace_back(v); }, a);
  }
  return texts.VT(language, key, list);
}

Outcome OutcomeOf(const updater::RunResult& r, bool full) {
  // Tested before Err, because a cancelled run can carry an error too and would otherwise open a
  // message box.
  if (r.Cancelled()) return {.status = Phrase::Key("result.cancelled"), .hintKey = {}, .showBox = false};
  if (r.Err) {
    const updater::RunFailure words = updater::DescribeRunFailure(r);
    return {.status = words.size.empty() ? Phrase::Key(std::string(words.key))
                                         : Phrase::Key(std::string(words.key), words.size),
            .hintKey = std::string(updater::HintKey(r.Reason)),
            .showBox = true};
  }
  // The engine's own choice of message, kept as keys.
  Phrase status = Phrase::Key("result.upToDate", r.Version);
  // A version change outranks downloads, and downloads outrank the checked count: 4 checked with 2
  // downloaded gives result.finished.
  if (r.VersionChanged) {
    status = Phrase::Key("result.versionUpdated", r.Version);
  } else if (r.Downloaded > 0) {
    status = Phrase::Key("result.finished", r.Version);
  } else if (full && r.Checked > 0) {
    status = Phrase::Key("result.allChecked", r.Checked, r.Version);
  }
  return {.status = std::move(status), .hintKey = {}, .showBox = false};
}

}  // namespace vxo::app
