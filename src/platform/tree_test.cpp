#include "platform/tree.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/native_path.h"
#include "support/links.h"
#include "support/temp_dir.h"

namespace vxo::platform {
namespace {

std::string readAll(const OwnedFd& fd) {
  std::string data;
  char buf[4096];
  for (;;) {
    auto n = ReadSome(fd.get(), buf, sizeof buf);
    if (!n || *n == 0) return data;
    data.append(buf, *n);
  }
}

std::vector<std::string> sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

// The names as the system lists them through another way than the tree.
std::vector<std::string> namesOnDisk(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(FsPath(dir))) names.push_back(PathText(e.path().filename()));
  return sorted(names);
}

TEST(Tree, WorksBeneathTheRootWithNamesOfAnyScript) {
  testing::TempDir dir;
  auto tree = Tree::Open(dir.path());
  ASSERT_TRUE(tree) << tree.error().Message();
  std::optional<Folder> folder;
  std::vector<std::string> made;
  if (auto opened = tree->OpenFolder("Data/café", true, &made); opened) {  // made with its parent
    folder.emplace(std::move(*opened));
  } else {
    FAIL() << opened.error().Message();
  }
  EXPECT_EQ(folder->Path(), "Data/café");
  EXPECT_EQ(made, (std::vector<std::string>{"Data", "Data/café"}));
  made.clear();
  ASSERT_TRUE(tree->OpenFolder("Music/deeper", true, &made));  // made once, then found
  EXPECT_EQ(made, (std::vector<std::string>{"Music", "Music/deeper"}));
  made.clear();
  ASSERT_TRUE(tree->OpenFolder("Music/deeper", true, &made));
  EXPECT_TRUE(made.empty());
  EXPECT_TRUE(folder->Sync()) << folder->Sync().error().Message();
  {
    auto fd = folder->CreateNew("Карта.pak");
    ASSERT_TRUE(fd) << fd.error().Message();
    ASSERT_TRUE(WriteAll(fd->get(), "map"));
  }
  auto taken = folder->CreateNew("Карта.pak");
  ASSERT_FALSE(taken);
  EXPECT_EQ(FsErrorOf(taken.error()), FsError::Exists) << taken.error().Message();

  // The very names reach the disk (UTF-16 on Windows) and come back.
  EXPECT_EQ(namesOnDisk(dir / "Data"), std::vector<std::string>{"café"});
  EXPECT_EQ(namesOnDisk(dir / "Data/café"), std::vector<std::string>{"Карта.pak"});
  EXPECT_EQ(ReadFile(dir / "Data/café/Карта.pak").value_or(""), "map");
  auto names = folder->Names();
  ASSERT_TRUE(names) << names.error().Message();
  EXPECT_EQ(*names, std::vector<std::string>{"Карта.pak"});
  auto read = tree->OpenRead("Data/café/Карта.pak");
  ASSERT_TRUE(read) << read.error().Message();
  EXPECT_EQ(readAll(*read), "map");

  EXPECT_EQ(folder->Kind("Карта.pak").value_or(EntryKind::Other), EntryKind::File);
  EXPECT_EQ(folder->Kind("missing").value_or(EntryKind::Other), EntryKind::Missing);
  auto root = tree->OpenFolder("", false);
  ASSERT_TRUE(root);
  EXPECT_EQ(root->Path(), ".");
  EXPECT_EQ(root->Kind("Data").value_or(EntryKind::Other), EntryKind::Folder);
  auto modified = folder->ModifiedAt("Карта.pak");
  ASSERT_TRUE(modified) << modified.error().Message();
  EXPECT_LT(std::chrono::abs(std::chrono::system_clock::now() - *modified), std::chrono::minutes(5));

  {
    auto fd = folder->CreateNew("café.tmp");
    ASSERT_TRUE(fd && WriteAll(fd->get(), "new map"));
  }
  // Replacing the file there: Linux replaces it even while it is open; Windows refuses
  // while any handle to it is open (access denied), and replaces it once none is.
  auto renamed = folder->Rename("café.tmp", "Карта.pak");
#ifdef _WIN32
  ASSERT_FALSE(renamed);
  EXPECT_EQ(FsErrorOf(renamed.error()), FsError::Denied) << renamed.error().Message();
  read->Close().value();
  renamed = folder->Rename("café.tmp", "Карта.pak");
#endif
  ASSERT_TRUE(renamed) << renamed.error().Message();
  EXPECT_EQ(sorted(*folder->Names()), std::vector<std::string>{"Карта.pak"});
  EXPECT_EQ(ReadFile(dir / "Data/café/Карта.pak").value_or(""), "new map");

  // What is in the way, or not there, fails with its kind.
  ASSERT_TRUE(WriteFile(dir / "Data/file", "x"));
  auto blocked = tree->OpenFolder("Data/file/inner", true);
  ASSERT_FALSE(blocked);
  ASSERT_NE(As<NotAFolder>(blocked.error()), nullptr) << blocked.error().Message();
  EXPECT_EQ(As<NotAFolder>(blocked.error())->path, "Data/file");
  EXPECT_EQ(FsErrorOf(tree->OpenFolder("Data/none", false).error()), FsError::NotFound);
  EXPECT_EQ(FsErrorOf(tree->OpenRead("Data/none").error()), FsError::NotFound);
  auto data = tree->OpenFolder("Data", false);
  ASSERT_TRUE(data);
  EXPECT_EQ(FsErrorOf(data->Remove("café").error()), FsError::IsFolder);
  EXPECT_FALSE(data->RemoveFolder("café"));  // not empty

  ASSERT_TRUE(folder->Remove("Карта.pak"));
  folder.reset();  // Windows removes a folder once no handle to it is open
  ASSERT_TRUE(data->RemoveFolder("café"));
  EXPECT_EQ(namesOnDisk(dir / "Data"), std::vector<std::string>{"file"});
}

// A link that leads out is refused for everything that would pass it, with one message
// naming it; the link itself is a link, and removing it leaves what it names.
TEST(Tree, ALinkLeadingOutsideIsRefused) {
  testing::TempDir dir, outside;
  ASSERT_TRUE(WriteFile(outside / "victim", "theirs"));
  std::string why;
  std::vector<std::string> links;
  if (testing::MakeFolderLink(outside.path(), dir / "junction", why)) links.push_back("junction");
  if (testing::MakeSymlink(outside.path(), dir / "symlink", true, why)) links.push_back("symlink");
  const bool fileLink = testing::MakeSymlink(outside / "victim", dir / "file-link", false, why);
  if (links.empty() && !fileLink) GTEST_SKIP() << "no link can be made here: " << why;

  auto tree = Tree::Open(dir.path());
  ASSERT_TRUE(tree);
  auto root = tree->OpenFolder(".", false);
  ASSERT_TRUE(root);
  auto refused = [&](const Error& err, const std::string& link) {
    const auto* payload = As<LinkOutside>(err);
    ASSERT_NE(payload, nullptr) << err.Message();
    EXPECT_EQ(payload->link, link);
    EXPECT_EQ(err.Message(), link + " is a link that leads outside the folder " + dir.path() +
                                 "; the launcher does not write through it");
  };
  for (const std::string& link : links) {
    SCOPED_TRACE(link);
    refused(tree->OpenFolder(link + "/made", true).error(), link);  // creating beneath it
    refused(tree->OpenFolder(link, false).error(), link);           // the folder a file is renamed into or removed from
    refused(tree->OpenFolder(link + "/deeper/still", false).error(), link);
    refused(tree->OpenRead(link + "/victim").error(), link);        // reading through it
    EXPECT_EQ(root->Kind(link).value_or(EntryKind::Other), EntryKind::Link);
    ASSERT_TRUE(root->Remove(link));  // the link goes, never what it names
  }
  if (fileLink) {
    refused(tree->OpenRead("file-link").error(), "file-link");
    {
      auto fd = root->CreateNew("ours");
      ASSERT_TRUE(fd && WriteAll(fd->get(), "ours"));
    }
    ASSERT_TRUE(root->Rename("ours", "file-link"));  // the link is replaced, not written through
    EXPECT_EQ(root->Kind("file-link").value_or(EntryKind::Other), EntryKind::File);
    EXPECT_EQ(ReadFile(dir / "file-link").value_or(""), "ours");
  }
  EXPECT_EQ(namesOnDisk(outside.path()), std::vector<std::string>{"victim"});
  EXPECT_EQ(ReadFile(outside / "victim").value_or(""), "theirs");
}

// A link whose target lies inside the folder is followed (Linux: a relative or absolute
// symbolic link; Windows: a junction, whose target is always absolute).
TEST(Tree, ALinkThatStaysInsideIsFollowed) {
  testing::TempDir dir;
  ASSERT_TRUE(MkdirAll(dir / "inner"));
  ASSERT_TRUE(WriteFile(dir / "inner/Карта.pak", "inside"));
  std::string why;
  if (!testing::MakeFolderLink(dir / "inner", dir / "in", why)) GTEST_SKIP() << "no link can be made here: " << why;
  auto tree = Tree::Open(dir.path());
  ASSERT_TRUE(tree);
  auto read = tree->OpenRead("in/Карта.pak");
  ASSERT_TRUE(read) << read.error().Message();
  EXPECT_EQ(readAll(*read), "inside");
  auto folder = tree->OpenFolder("in", false);
  ASSERT_TRUE(folder) << folder.error().Message();
  EXPECT_EQ(folder->Names().value_or(std::vector<std::string>{}), std::vector<std::string>{"Карта.pak"});
  auto root = tree->OpenFolder(".", false);
  ASSERT_TRUE(root && root->Remove("in"));
}

}  // namespace
}  // namespace vxo::platform
