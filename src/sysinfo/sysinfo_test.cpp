/*
 * Runs the pure Windows rules on invented facts, so that either system checks the same tables of
 * paths, machine codes and texts, then puts the live queries to the computer it runs on. The pure
 * rules get their environment as a lambda over a map, where an absent name reads as an empty
 * string. Live answers differ between computers, so the last test mostly checks ranges and
 * relations, and compares whole texts only for folders whose place is known.
 */
#include "sysinfo/sysinfo.h"

#include <map>
#include <optional>

#ifdef _WIN32
#include <windows.h>
#endif

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace vxo::sysinfo {
namespace {

TEST(SysInfo, WindowsPathRisks) {
  std::map<std::string, std::string> env = {{"ProgramFiles", "C:\\Program Files"},
                                            {"ProgramFiles(x86)", "C:\\Program Files (x86)"},
                                            {"ProgramW6432", "C:\\Program Files"},
                                            {"OneDrive", "C:\\Users\\p\\OneDrive"},
                                            {"SystemRoot", "C:\\Windows"}};
  // The contains test comes first because operator[] would insert a missing key. The map is
  // captured by reference and has to outlive the lookup.
  auto lookup = [&](const char* k) { return env.contains(k) ? env[k] : std::string(); };
  struct Case {
    std::string path;
    int drive;
    std::vector<std::string> want;
  };
  // The whole list is compared, so an extra risk fails as a missing one does. "C:\Program FilesX"
  // shares all 16 characters of "C:\Program Files" and still gives nothing, because a prefix must
  // end at a folder boundary. The real OneDrive folder gives only its own message, not the
  // "mentions" one as well, and a UNC path of drive type 4 is not also called a mapped drive.
  const Case cases[] = {
      {"C:\\Program Files (x86)\\Game", 3, {"under Program Files (needs elevation to write)"}},
      {"C:\\Program FilesX\\Game", 3, {}},
      {"D:\\OneDrive - Work\\Game", 3, {"path mentions OneDrive"}},
      {"C:\\Users\\p\\OneDrive\\Game", 3, {"inside OneDrive (sync client may lock or offload files)"}},
      {"\\\\server\\share\\Game", 4, {"UNC network path"}},
      {"E:\\Game", 2, {"removable drive"}},
      {"Z:\\Game", 4, {"mapped network drive"}},
      {"F:\\", 5, {"read-only optical drive"}},
      {"c:\\windows\\game", 3, {"inside the Windows directory"}},
  };
  for (const auto& c : cases) EXPECT_EQ(windowsPathRisks({c.path, c.drive, lookup}), c.want) << c.path;
  // The literal's prefix ends in two backslashes; trailing separators must not count as part of
  // the folder name.
  EXPECT_TRUE(hasPathPrefix("c:\\program files\\game", "C:\\Program Files\\\\"));
  // A folder counts as lying under itself.
  EXPECT_TRUE(hasPathPrefix("C:\\Program Files", "c:\\program files"));
  // Where the 16-character prefix ends, the path goes on with a space and not a backslash, so this
  // is a sibling folder.
  EXPECT_FALSE(hasPathPrefix("c:\\program files (x86)\\game", "c:\\program files"));
}

// The WOW64 query's codes when it answers, else the environment.
TEST(SysInfo, WindowsMachine) {
  struct Case {
    // An empty optional means that the query gave no answer, which differs from an answer holding
    // code 0.
    std::optional<WowMachines> wow;
    std::map<std::string, std::string> env;
    const char* native;
    bool emulated;
  };
  // In the first row the query wins: the variable says ARM64, but native code 0x8664 gives "x64"
  // and process code 0 means no emulation. In the fourth row nothing was queried, so the same
  // variable supplies the name, and its presence marks the process as emulated.
  const Case cases[] = {
      {WowMachines{0, 0x8664}, {{"PROCESSOR_ARCHITEW6432", "ARM64"}}, "x64", false},
      {WowMachines{0x8664, 0xAA64}, {}, "ARM64", true},
      {WowMachines{0, 0x5064}, {}, "0x5064", false},
      {std::nullopt, {{"PROCESSOR_ARCHITEW6432", "arm64"}, {"PROCESSOR_ARCHITECTURE", "AMD64"}}, "ARM64", true},
      {std::nullopt, {{"PROCESSOR_ARCHITECTURE", "AMD64"}}, "x64", false},
      {std::nullopt, {}, "unknown", false},
  };
  for (const Case& c : cases) {
    auto env = [&](const char* k) { return c.env.contains(k) ? c.env.at(k) : std::string(); };
    Machine m = windowsMachine(c.wow, env);
    EXPECT_EQ(m.Native, c.native);
    EXPECT_EQ(m.Emulated, c.emulated) << c.native;
    // The codes and variables decide only Native and Emulated; Process keeps its default in each
    // row.
    EXPECT_EQ(m.Process, "amd64");
  }
}

TEST(SysInfo, NamesAndTexts) {
  EXPECT_EQ(machineName(0x8664), "x64");
  EXPECT_EQ(machineName(0xAA64), "ARM64");
  EXPECT_EQ(machineName(0x014C), "x86");
  EXPECT_EQ(machineName(0x01C4), "ARM");
  EXPECT_EQ(machineName(0x5064), "0x5064");
  EXPECT_EQ(normalizeArch("AMD64"), "x64");
  EXPECT_EQ(normalizeArch("arm64"), "ARM64");
  EXPECT_EQ(normalizeArch("X86"), "x86");
  EXPECT_EQ(normalizeArch(""), "unknown");
  EXPECT_EQ(normalizeArch("IA64"), "IA64");
  EXPECT_EQ(unameArch("x86_64"), "x64");
  EXPECT_EQ(unameArch("aarch64"), "ARM64");
  EXPECT_EQ(unameArch("i686"), "x86");

  // The outer parentheses stop the macro from splitting its arguments at the commas inside the
  // braces.
  EXPECT_EQ((Machine{"ARM64", "amd64", false}).String(), "amd64 process on ARM64 Windows");
  EXPECT_EQ((Machine{"ARM64", "amd64", true}).String(), "amd64 process on ARM64 Windows (emulated)");
  OSVersion v{10, 0, 22631, 2861, "23H2", "Windows 10 Pro", "Professional"};
  EXPECT_EQ(v.String(), "Windows 11 Pro 23H2 (10.0.22631.2861, Professional)");
  // 19045 is below 22000, so the product name stays as the registry would give it.
  v.Build = 19045;
  EXPECT_EQ(v.String(), "Windows 10 Pro 23H2 (10.0.19045.2861, Professional)");

  EXPECT_EQ(localeFromPosix("en_US.UTF-8"), "en-US");
  EXPECT_EQ(localeFromPosix("ru_RU@euro"), "ru-RU");
  // The encoding has to be cut off before the test for "C", or this would pass as a locale name.
  EXPECT_EQ(localeFromPosix("C.UTF-8"), std::nullopt);
  EXPECT_EQ(localeFromPosix(""), std::nullopt);
  // MemFree is there to be ignored: the available amount is MemAvailable, 8192 kB or 8,388,608
  // bytes.
  auto mem = memoryFromMeminfo("MemTotal:       16384 kB\nMemFree: 1 kB\nMemAvailable:    8192 kB\n");
  EXPECT_TRUE(mem.ok);
  EXPECT_EQ(mem.total, 16384u * 1024);
  EXPECT_EQ(mem.available, 8192u * 1024);
  // Without MemAvailable the answer is not ok, rather than ok with zero bytes available.
  EXPECT_FALSE(memoryFromMeminfo("MemTotal: 1 kB\n").ok);
}

TEST(SysInfo, ThisMachine) {
  vxo::testing::TempDir dir;
  ASSERT_TRUE(FreeSpace(dir.path()));
  auto missing = FreeSpace("/no/such/folder");
  ASSERT_FALSE(missing);
  // The system's own reason follows the colon and varies, so only the start is compared.
  EXPECT_TRUE(missing.error().Message().starts_with("sysinfo: checking free space on /no/such/folder: "));
  EXPECT_EQ(Architecture().Process, "amd64");
  EXPECT_NE(Architecture().Native, "");
  EXPECT_TRUE(Memory().ok);
  EXPECT_TRUE(PathRisks(dir.path()).empty());
  // One reading supplies both numbers, so the comparison below is not between two moments.
  const MemoryStatus mem = Memory();
  EXPECT_GT(mem.total, 0u);
  EXPECT_LE(mem.available, mem.total);
  EXPECT_NE(Locale(), "");
#ifdef _WIN32
  // Wine reports Windows 6.1 (7), Windows itself 10.0.
  const OSVersion v = Version();
  EXPECT_GE(v.Major, 6u);
  EXPECT_GT(v.Build, 0u);
  EXPECT_FALSE(v.ProductName.empty()) << v.String();
  EXPECT_NE(Locale(), "unknown");
  const Machine m = Architecture();
  EXPECT_TRUE(m.Native == "x64" || (m.Native == "ARM64" && m.Emulated)) << m.String();
  // The environment names the folders (Wine sets them as Windows does); written with
  // either separator, relative or not, the path is the system's absolute one.
  EXPECT_EQ(PathRisks("C:/Program Files/Game"), std::vector<std::string>{"under Program Files (needs elevation to write)"});
  std::string windows(MAX_PATH, '\0');
  // The call returns the length without the terminator, so the resize trims the buffer to the path
  // itself.
  windows.resize(::GetSystemWindowsDirectoryA(windows.data(), MAX_PATH));
  EXPECT_EQ(PathRisks(windows + "\\Game"), std::vector<std::string>{"inside the Windows directory"});
  // As plain text this path starts with the Windows folder; only after ".." is resolved does it
  // fall under Program Files.
  EXPECT_EQ(PathRisks(windows + "/../Program Files/Game"),
            std::vector<std::string>{"under Program Files (needs elevation to write)"});
#else
  EXPECT_EQ(PathRisks("/usr/share/game"), std::vector<std::string>{"under a system folder (needs elevation to write)"});
#endif
}

}  // namespace
}  // namespace vxo::sysinfo
