#include "platform/files.h"

#include <filesystem>
#include <functional>
#include <iostream>
#include <string>

#include <gtest/gtest.h>

#include "platform/tree.h"
#include "support/links.h"
#include "support/temp_dir.h"

namespace vxo::platform {
namespace {

namespace fs = std::filesystem;

template <class T>
Result<void> failure(Result<T> r) {
  if (!r) return Fail(r);
  return {};
}

// Real failures of the file operations come out classified by what they mean, with the
// system's own text kept in the message.
TEST(FsError, FailedOperationsCarryTheirKind) {
  testing::TempDir dir;
  testing::WriteFile(dir / "file", "a file");
  fs::create_directory(dir / "folder");
  std::string why;
  const bool linked = testing::MakeSymlink(dir / "file", dir / "link", false, why);
  auto tree = Tree::Open(dir.path());
  ASSERT_TRUE(tree);
  auto folder = tree->OpenFolder(".", false);
  ASSERT_TRUE(folder);

  const struct {
    const char* name;
    std::function<Result<void>()> op;
    FsError kind;
  } cases[] = {
      {"read a missing file", [&] { return failure(ReadFile(dir / "missing")); }, FsError::NotFound},
      {"remove a folder as a file", [&] { return Remove(dir / "folder"); }, FsError::IsFolder},
      // Linux says "not a folder"; Windows says the path is not found.
#ifdef _WIN32
      {"a file on the way", [&] { return WriteFile(dir / "file/inner", "x"); }, FsError::NotFound},
#else
      {"a file on the way", [&] { return WriteFile(dir / "file/inner", "x"); }, FsError::NotFolder},
#endif
      {"a name that is taken", [&] { return failure(folder->CreateNew("file")); }, FsError::Exists},
#ifndef _WIN32  // Windows calls a name over 255 characters invalid (123), Wine not found: no class of its own
      {"a name too long", [&] { return WriteFile(dir / std::string(300, 'n'), "x"); }, FsError::NameTooLong},
#endif
      {"a link where none is followed", [&] { return failure(OpenAppend(dir / "link")); }, FsError::Loop},
  };
  for (const auto& c : cases) {
    if (std::string_view(c.name).starts_with("a link") && !linked) {
      std::cerr << "no link can be made here: " << why << "\n";
      continue;
    }
    auto r = c.op();
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(FsErrorOf(r.error()), c.kind) << c.name << ": " << r.error().Message();
  }
  EXPECT_EQ(testing::ReadFile(dir / "file"), "a file");
}

}  // namespace
}  // namespace vxo::platform

namespace vxo::platform {
namespace {

// A read at an offset takes the bytes there whatever the file's position, on both
// systems, and finds the end (0) at or past the file's end.
TEST(Files, ReadAtTakesTheBytesAtAnOffset) {
  testing::TempDir dir;
  testing::WriteFile(dir / "f", "0123456789");
  auto fd = OpenRead(dir / "f");
  ASSERT_TRUE(fd) << fd.error().Message();
  char buf[16];
  auto first = ReadSome(fd->get(), buf, 2);  // moves the position, which ReadAt ignores
  ASSERT_TRUE(first);
  const struct {
    uint64_t offset;
    size_t size;
    std::string want;
  } cases[] = {{7, 2, "78"}, {0, 3, "012"}, {8, 16, "89"}, {10, 4, ""}, {1000, 4, ""}};
  for (const auto& c : cases) {
    auto n = ReadAt(fd->get(), c.offset, buf, c.size);
    ASSERT_TRUE(n) << c.offset << ": " << n.error().Message();
    EXPECT_EQ(std::string(buf, *n), c.want) << c.offset;
  }
}

}  // namespace
}  // namespace vxo::platform
