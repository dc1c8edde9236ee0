// The chunked download: fetch and check the index, cut the local copy, plan, then write
// the file in order from local chunks and ranged answers (several ranges to a request,
// as one multipart answer, so that the file is written front to back into one part and
// its SHA-512 taken on the way, and a batch of ranges costs one round trip).
#include "updater/chunked.h"

#include <algorithm>
#include <vector>

#include "base/filepath.h"
#include "base/fmt.h"
#include "delta/plan.h"
#include "hashutil/hashutil.h"
#include "netclient/ranges.h"
#include "platform/files.h"
#include "updater/decoder.h"
#include "updater/pipeline/assembly.h"
#include "updater/pipeline/commit.h"
#include "updater/pipeline/part_names.h"
#include "updater/pipeline/temp_target.h"
#include "updater/source_choice.h"
#include "updater/workspace.h"

namespace vxo::updater {

namespace {

using namespace pipeline;

constexpr size_t kReadBlock = 1 << 20;

const manifest::Source* plainSource(const manifest::File& f) {
  auto it = std::ranges::find_if(f.Sources, [](const manifest::Source& s) { return !IsCompressed(s); });
  return it == f.Sources.end() ? nullptr : &*it;
}

// What downloading the file whole would send: the stream of the source tried first.
int64_t wholeTransfer(const RunContext& run, const manifest::File& f, int64_t held) {
  auto order = SourcesInOrder(f, run.options.PreferredCompression);
  if (order.empty() || !IsCompressed(*order.front())) return f.Size - held;  // a plain source continues a kept part
  return order.front()->Size > 0 ? order.front()->Size : f.Size;
}

// The index, as published: its size and SHA-512, then its own rules against the file.
vxo::Result<delta::ChunkIndex> fetchIndex(const RunContext& run, const Context& ctx, PhaseMeter& meter,
                                          const manifest::File& f) {
  const manifest::ChunkIndexRef& ref = *f.ChunkIndex;
  auto got = run.client.Get(ctx, ref.URL, ref.Size);
  if (!got) return Fail(Errorf("fetching the chunk index: %w", got.error()));
  const std::string& body = got->body;
  meter.Received(static_cast<int64_t>(body.size()));
  if (run.options.Limit) {
    if (auto r = run.options.Limit->Take(ctx, static_cast<int64_t>(body.size())); !r) return Fail(r);
  }
  if (static_cast<int64_t>(body.size()) != ref.Size) {
    return Fail(Sprintf("the chunk index has %d bytes, expected %d", body.size(), ref.Size));
  }
  hashutil::Hasher hash;
  hash.Write(body);
  if (!ref.MatchesHash(hash.Sum())) return Fail("the chunk index failed its hash check");
  return delta::DecodeChunkIndex(body, static_cast<uint64_t>(f.Size));
}

// The chunks of the local copy, cut as the publishing tool cuts.
vxo::Result<delta::ChunkIndex> cutLocal(const Context& ctx, platform::NativeHandle fd, const std::string& shown) {
  platform::AdviseSequential(fd);
  delta::IndexBuilder builder;
  std::vector<char> buf(kReadBlock);
  uint64_t at = 0;
  while (true) {
    if (auto err = ctx.Err()) return Fail(*err);
    auto n = platform::ReadAt(fd, at, buf.data(), buf.size(), shown);
    if (!n) return Fail(n);
    if (*n == 0) break;
    builder.Feed({buf.data(), *n});
    at += *n;
  }
  return builder.Finish();
}

// A large local copy is sampled before it is read whole: a few stretches of it are cut
// (a cut resumes the file's own cuts a chunk or two into a stretch) and looked up in the
// new index. When not one of their chunks is in the new file, the copy is taken for
// another file altogether: cutting all of it would cost about a fifth of a whole
// download over a fast line, for a plan that would fetch the whole file. A file changed
// everywhere but between the stretches is fetched whole by mistake (bytes, never
// correctness).
constexpr uint64_t kSampleAbove = 16 << 20;
constexpr uint64_t kSampleBytes = 2 << 20;

vxo::Result<bool> sharesNothing(const Context& ctx, platform::NativeHandle fd, const std::string& shown,
                                uint64_t size, const delta::ChunkIndex& wanted) {
  delta::LocalChunks lookup;
  lookup.Add(0, wanted);
  std::vector<char> buf(kSampleBytes);
  for (uint64_t at : {uint64_t{0}, size / 3, size * 2 / 3}) {
    if (auto err = ctx.Err()) return Fail(*err);
    size_t got = 0;
    while (got < buf.size()) {
      auto n = platform::ReadAt(fd, at + got, buf.data() + got, buf.size() - got, shown);
      if (!n) return Fail(n);
      if (*n == 0) break;
      got += *n;
    }
    delta::IndexBuilder builder;
    builder.Feed({buf.data(), got});
    const delta::ChunkIndex cut = builder.Finish();
    if (std::ranges::any_of(cut.chunks, [&](const delta::Chunk& c) { return lookup.Find(c) != nullptr; })) {
      return false;
    }
  }
  return true;
}

// A run of the new file from the local copy, through the assembly's checks.
vxo::Result<void> copyLocal(const Context& ctx, platform::NativeHandle fd, const std::string& shown,
                            const delta::Reuse& run, Assembly& assembly, std::vector<char>& buf) {
  for (uint64_t done = 0; done < run.length;) {
    if (auto err = ctx.Err()) return Fail(*err);
    const size_t want = static_cast<size_t>(std::min<uint64_t>(buf.size(), run.length - done));
    auto n = platform::ReadAt(fd, run.from.offset + done, buf.data(), want, shown);
    if (!n) return Fail(n);
    if (*n == 0) return Fail("the local copy changed while it was read: it ended early");
    if (auto r = assembly.Local({buf.data(), *n}); !r) return r;
    done += *n;
  }
  return {};
}

struct Local {
  platform::OwnedFd fd;
  std::string shown;
  uint64_t size = 0;
};

// The installed file at the path, when it is a file with bytes in it.
std::optional<Local> openInstalled(const RunContext& run, Workspace& ws, const manifest::File& f) {
  auto fd = ws.tree.OpenRead(f.Path);
  if (!fd) return std::nullopt;
  const std::string shown = filepath::Join({ws.tree.Root(), f.Path});
  auto info = platform::Inspect(fd->get(), shown);
  if (!info || info->kind != platform::EntryKind::File || info->size == 0) return std::nullopt;
  (void)run;
  return Local{std::move(*fd), shown, info->size};
}

vxo::Result<std::optional<int64_t>> chunked(const RunContext& run, const Context& ctx, Workspace& ws,
                                            PhaseMeter& meter, const manifest::File& f,
                                            const manifest::Source& source) {
  auto folder = ws.MakeFolder(filepath::Dir(f.Path));
  if (!folder) return Fail(folder);
  TempTarget target(ws, *folder, filepath::Base(f.Path));
  const std::string keptName = KeptPartName(f);
  bool part = false;
  if (target.UseKept(keptName)) {
    auto kind = folder->Kind(keptName);
    part = kind && *kind == platform::EntryKind::File;
    // Something else at the part's name is the whole download's to deal with.
    if (kind && *kind != platform::EntryKind::File && *kind != platform::EntryKind::Missing) target.ForgetKept();
  }
  std::optional<Local> installed = openInstalled(run, ws, f);
  if (!installed && !part) {
    run.log.Info("no local copy to take chunks from; downloading the file whole", "path", f.Path);
    return std::optional<int64_t>();
  }

  auto index = fetchIndex(run, ctx, meter, f);
  if (!index) return Fail(index);
  Assembly assembly({.ctx = ctx,
                     .limit = run.options.Limit.get(),
                     .meter = meter,
                     .file = f,
                     .index = *index,
                     .target = target});
  int64_t held = 0;
  if (part) {
    auto taken = assembly.TakeUp();
    if (!taken) return Fail(taken);
    held = *taken;
  }
  const size_t first = assembly.NextChunk();
  delta::ChunkIndex rest{.fileSize = static_cast<uint64_t>(f.Size - held),
                         .params = index->params,
                         .chunks = {index->chunks.begin() + static_cast<ptrdiff_t>(first), index->chunks.end()}};
  delta::LocalChunks local;
  if (installed && !rest.chunks.empty() && held == 0 && installed->size > kSampleAbove) {
    auto nothing = sharesNothing(ctx, installed->fd.get(), installed->shown, installed->size, rest);
    if (!nothing) return Fail(Errorf("reading the local copy: %w", nothing.error()));
    if (*nothing) {
      run.log.Info("the local copy shares no chunk with the new file; downloading the file whole", "path", f.Path);
      return std::optional<int64_t>();
    }
  }
  if (installed && !rest.chunks.empty()) {
    auto cut = cutLocal(ctx, installed->fd.get(), installed->shown);
    if (!cut) return Fail(Errorf("reading the local copy: %w", cut.error()));
    local.Add(0, *cut);
  }
  const int64_t whole = wholeTransfer(run, f, held);
  const delta::DeltaPlan plan = delta::MakePlan(rest, local, {.wholeTransfer = static_cast<uint64_t>(whole)});
  if (!rest.chunks.empty() && !plan.worthIt) {
    run.log.Info("fetching the changed chunks would not pay; downloading the file whole", "path", f.Path, "fetch",
                 plan.fetchBytes, "whole", whole);
    return std::optional<int64_t>();
  }
  if (held > 0) run.log.Info("continuing a partial download", "path", f.Path, "from", held, "size", f.Size);

  // The file in order: the local runs before each fetched range, the range, and so on.
  std::vector<char> buf(kReadBlock);
  size_t nextRun = 0;
  auto copyUpTo = [&](uint64_t end) -> vxo::Result<void> {
    while (nextRun < plan.reuse.size() && plan.reuse[nextRun].at < end) {
      if (auto r = copyLocal(ctx, installed->fd.get(), installed->shown, plan.reuse[nextRun], assembly, buf); !r) {
        return r;
      }
      ++nextRun;
    }
    return {};
  };
  int requests = 0;
  for (size_t b = 0; b < plan.fetch.size(); b += kRangesPerRequest) {
    std::vector<netclient::ByteRange> ranges;
    for (size_t i = b; i < std::min(plan.fetch.size(), b + kRangesPerRequest); ++i) {
      ranges.push_back({static_cast<int64_t>(plan.fetch[i].offset) + held, static_cast<int64_t>(plan.fetch[i].length)});
    }
    size_t started = SIZE_MAX;
    auto sink = [&](size_t i, std::string_view bytes) -> vxo::Result<void> {
      if (i != started) {
        started = i;
        if (auto r = copyUpTo(plan.fetch[b + i].offset); !r) return r;
      }
      return assembly.Fetched(bytes);
    };
    ++requests;
    if (auto r = netclient::DownloadRanges(run.client, ctx, source.URL, ranges, f.Size, sink); !r) return Fail(r);
  }
  if (auto r = copyUpTo(UINT64_MAX); !r) return Fail(r);
  if (auto r = assembly.Finish(); !r) return Fail(r);
  // Windows replaces no file that is open (the local copy is the target).
  installed.reset();

  auto waited = CheckAndCommit(target, f, assembly.Written(), assembly.Sum(), run.flusher, run.timing.replaceWaits);
  if (!waited) return Fail(waited);
  assembly.Keep();
  ws.Changed(folder->Path());
  run.log.Info("downloaded a file by its changed chunks", "path", f.Path, "bytes", f.Size, "fetched", plan.fetchBytes,
               "reused", plan.reusedBytes, "requests", requests, "index", f.ChunkIndex->Size, "continuedFrom", held);
  return std::optional<int64_t>(f.Size);
}

}  // namespace

vxo::Result<std::optional<int64_t>> downloadChunked(const RunContext& run, const Context& ctx, Workspace& ws,
                                                    PhaseMeter& meter, const manifest::File& f) {
  if (!run.options.ChunkedDownloads || !f.ChunkIndex || f.Size == 0) return std::optional<int64_t>();
  const manifest::Source* source = plainSource(f);
  if (!source) return std::optional<int64_t>();
  auto got = chunked(run, ctx, ws, meter, f, *source);
  if (!got && !As<PathConflict>(got.error())) return Fail(Errorf("%s: %w", f.Path, got.error()));
  return got;
}

}  // namespace vxo::updater
