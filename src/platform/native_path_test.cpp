#include "platform/native_path.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "platform/files.h"
#include "support/temp_dir.h"

namespace vxo::platform {
namespace {

const std::string kCafe = "caf\xC3\xA9";                                         // café
const std::string kClient = "\xD0\x9A\xD0\xBB\xD0\xB8\xD0\xB5\xD0\xBD\xD1\x82.txt";  // Клиент.txt

TEST(NativePath, TheSystemFormOfUTF8) {
#ifdef _WIN32
  EXPECT_EQ(NativePath(kCafe), L"caf\u00E9");
  EXPECT_EQ(NativePath(kClient), L"\u041A\u043B\u0438\u0435\u043D\u0442.txt");
#else
  // Linux file names are bytes: UTF-8 goes through unchanged.
  EXPECT_EQ(NativePath(kCafe), kCafe);
  EXPECT_EQ(NativePath(kClient), kClient);
#endif
  EXPECT_EQ(NativePath(""), NativeString());
}

// Files made through std::filesystem under names built by FsPath are found under the
// same UTF-8 names by the platform's own calls, and listing the folder gives them back.
TEST(NativePath, NamesRoundTripThroughFilesystem) {
  testing::TempDir dir;
  const std::string folder = dir / kClient.substr(0, kClient.size() - 4);
  std::filesystem::create_directories(FsPath(folder));
  for (const std::string& name : {kCafe, kClient}) {
    std::ofstream(FsPath(folder + "/" + name)) << name;
  }
  std::set<std::string> listed;
  for (const auto& entry : std::filesystem::directory_iterator(FsPath(folder))) {
    listed.insert(PathText(entry.path().filename()));
    EXPECT_EQ(GenericPathText(entry.path()), folder + "/" + PathText(entry.path().filename()));
  }
  EXPECT_EQ(listed, (std::set<std::string>{kCafe, kClient}));
  for (const std::string& name : {kCafe, kClient}) {
    auto content = ReadFile(folder + "/" + name);
    ASSERT_TRUE(content) << content.error().Message();
    EXPECT_EQ(*content, name);
  }
}

}  // namespace
}  // namespace vxo::platform
