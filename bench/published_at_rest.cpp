// What the windowed launcher holds at rest for the file guard after installing a large
// client: the heap of the installed version's whole file list (which it used to keep)
// beside that of the part the guard reads (game::GuardedFiles, kept now).
//
//   build-release/bench_published_at_rest [FILES]   (100000 by default)
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "base/fmt.h"
#include "game/fileguard.h"
#include "heap_count.h"
#include "manifest/manifest.h"

namespace {

// A client of `files` files, 60 of them in System/ where the shipped guard list looks.
std::string makeFileList(int files) {
  std::string doc = R"({"type":"english","version":"7","files_list":[)";
  for (int i = 0; i < files; ++i) {
    if (i > 0) doc += ",";
    const char* ext[] = {"dll", "exe", "u", "dat", "ini", "bin"};
    std::string path = i < 60 ? vxo::Sprintf("System/file%05d.%s", i, ext[i % 6])
                              : vxo::Sprintf("part%d/sub%d/file%05d.bin", i % 7, i % 40, i);
    std::string hash(128, "0123456789ABCDEF"[i % 16]);
    std::string sources = vxo::Sprintf(R"({"url":"files/%s","size":%d})", path, 1000 + i);
    if (i % 3 == 0) sources = vxo::Sprintf(R"({"url":"files/%s.xz","size":%d,"type":"xz"},)", path, 500 + i) + sources;
    doc += vxo::Sprintf(R"({"path":%q,"size":%d,"hash":[{"type":"SHA-512","value":%q}],"sources":[%s]})", path,
                        1000 + i, hash, sources);
  }
  return doc + "]}";
}

}  // namespace


int main(int argc, char** argv) {
  const int files = argc > 1 ? std::atoi(argv[1]) : 100000;
  auto guard = vxo::game::ParseGuardList(R"({"schema": 1, "files": [{"pattern": "System/*.dat"},
      {"pattern": "System/*.dll"}, {"pattern": "System/*.exe"}, {"pattern": "System/*.u"}]})");
  if (!guard) return std::fprintf(stderr, "%s\n", guard.error().Message().c_str()), 1;
  const std::string doc = makeFileList(files);
  auto list = vxo::manifest::ParseFileList(doc, "https://updates.vxostrel.invalid/game/7/files_list.json");
  if (!list) return std::fprintf(stderr, "%s\n", list.error().Message().c_str()), 1;

  int64_t before = heap_count::live;
  std::optional<vxo::manifest::FileList> whole = *list;  // what a deep copy of the list holds
  const int64_t wholeBytes = heap_count::live - before;
  before = heap_count::live;
  auto part = vxo::game::GuardedFiles(*guard, *list);
  const int64_t partBytes = heap_count::live - before;
  std::printf("files %d, document %.1f MB\n", files, static_cast<double>(doc.size()) / 1e6);
  std::printf("a copy of the whole list: %.1f MB (%.0f bytes per file)\n", static_cast<double>(wholeBytes) / 1e6,
              static_cast<double>(wholeBytes) / files);
  std::printf("the guarded part: %zu files, %.1f KB\n", part.Files.size(), static_cast<double>(partBytes) / 1e3);
  return 0;
}
