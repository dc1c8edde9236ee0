#include "platform/files.h"

#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "platform/tree.h"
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
  fs::create_symlink(dir / "file", dir / "link");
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
      {"a file on the way", [&] { return WriteFile(dir / "file/inner", "x"); }, FsError::NotFolder},
      {"a name that is taken", [&] { return failure(folder->CreateNew("file")); }, FsError::Exists},
      {"a name too long", [&] { return WriteFile(dir / std::string(300, 'n'), "x"); }, FsError::NameTooLong},
      {"a link where none is followed", [&] { return failure(OpenAppend(dir / "link")); }, FsError::Loop},
  };
  for (const auto& c : cases) {
    auto r = c.op();
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(FsErrorOf(r.error()), c.kind) << c.name << ": " << r.error().Message();
  }
  EXPECT_EQ(testing::ReadFile(dir / "file"), "a file");
}

}  // namespace
}  // namespace vxo::platform
