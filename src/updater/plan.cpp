// Planning: an incremental update against the installed version's published list, or
// a full check of every published file.
#include "updater/plan.h"

#include "base/fmt.h"
#include "netclient/fetch.h"

namespace vxo::updater {

// Matches the lists by path, in both directions. With a and b before, and a changed b and a new c
// published, toCheck gets b and c and toDelete gets a. A file that is the same in both lists goes
// into neither, so an incremental run does not look at it.
void diff(const manifest::FileList& previous, const manifest::FileList& published,
          std::vector<manifest::File>& toCheck, std::vector<manifest::File>& toDelete) {
  auto before = previous.ByPath();
  auto after = published.ByPath();
  for (const manifest::File& f : published.Files) {
    auto it = before.find(f.Path);
    if (it == before.end() || !f.Same(*it->second)) toCheck.push_back(f);
  }
  for (const manifest::File& f : previous.Files) {
    if (!after.contains(f.Path)) toDelete.push_back(f);
  }
}

// A problem with the target's own list fails the plan, while a problem with the installed
// version's list only widens it to a full check.
vxo::Result<Plan> plan(const RunContext& run, const Context& ctx) {
  const Options& o = run.options;
  Reporter& r = run.reporter;
  r.Status(run.t("fetch.filesList", o.Target.Name));
  r.Progress(-1);
  auto published = netclient::FetchFileList(run.client, ctx, o.Target.URL, o.JSONTimeout);
  if (!published) return Fail(published);
  // Signed is not enough: it must be this version's list, not another correctly signed one.
  if (auto mine = published->CheckFor(o.Entry.Type, o.Target.Name); !mine) {
    return Fail(Errorf("%s: %w", o.Target.URL, mine.error()));
  }

  Plan p;
  p.published = std::move(*published);
  // Moves p away, so each use must be the return itself, with any logging that reads p done before
  // it.
  auto full = [&] {
    p.checkAll = true;
    return std::move(p);
  };
  // Tested before the version comparison, so a requested full check also runs when the installed
  // version is already the target.
  if (o.FullCheck || o.CurrentVersion.empty()) {
    run.log.Info("planning a full check", "version", o.Target.Name, "files", p.published.Files.size(), "reason",
              o.FullCheck ? "requested" : "no installed version is recorded");
    return full();
  }
  if (o.CurrentVersion == o.Target.Name) {
    run.log.Info("the installed version already matches", "version", o.Target.Name);
    // Both file lists stay empty and checkAll stays false here.
    p.alreadyCurrent = true;
    return p;
  }
  const manifest::Version* installed = o.Entry.FindVersion(o.CurrentVersion);
  if (!installed) {
    run.log.Info("the installed version is not in the manifest any more; verifying everything", "installed",
              o.CurrentVersion, "target", o.Target.Name);
    return full();
  }
  auto previous = netclient::FetchFileList(run.client, ctx, installed->URL, o.JSONTimeout);
  if (previous) {
    if (auto mine = previous->CheckFor(o.Entry.Type, o.CurrentVersion); !mine) {
      // A list for the wrong type or version is turned into a failed fetch, so it takes the same
      // fallback below. Comparing against it could leave changed files unchecked or pick the wrong
      // ones to delete.
      previous = Fail(Errorf("%s: %w", installed->URL, mine.error()));
    }
  }
  if (!previous) {
    run.log.Warn("could not load the previous version's file list; verifying everything", "version", o.CurrentVersion,
              "error", previous.error());
    return full();
  }
  diff(*previous, p.published, p.toCheck, p.toDelete);
  run.log.Info("planning an incremental update", "from", o.CurrentVersion, "to", o.Target.Name, "toCheck",
            p.toCheck.size(), "toDelete", p.toDelete.size());
  return p;
}

}  // namespace vxo::updater
