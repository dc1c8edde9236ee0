#include "app/outcome.h"

#include "hashutil/hashutil.h"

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

std::string_view HintKeyFor(updater::Reason reason) {
  // A full disk asks for room before another try, whichever phase found it.
  if (reason == updater::Reason::NoSpace) return "hint.freeSpace";
  return updater::HintKey(reason);
}

Outcome OutcomeOf(const updater::RunResult& r, bool full) {
  using updater::Reason;
  if (r.Cancelled()) return {.status = Phrase::Key("result.cancelled"), .hintKey = {}, .showBox = false};
  if (r.Err) {
    Outcome o{.status = Phrase::Key("result.failed"), .hintKey = std::string(HintKeyFor(r.Reason)), .showBox = true};
    if (r.Reason == Reason::NoSpace) {
      // Before the download the check knows how much is needed; a disk that fills
      // while the files arrive only tells that it is full.
      if (const auto* space = As<updater::InsufficientSpace>(*r.Err)) {
        o.status = Phrase::Key("result.noSpace", hashutil::FormatBytes(space->required));
      } else {
        o.status = Phrase::Key("result.diskFull");
      }
    }
    return o;
  }
  // The engine's own choice of message, kept as keys.
  Phrase status = Phrase::Key("result.upToDate", r.Version);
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
