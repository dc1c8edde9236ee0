#include "game/fingerprint.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <thread>

#include "game/fingerprint_rules.h"
#include "game/fingerprint_sources.h"
#include "support/temp_dir.h"

namespace vxo::game {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::TempDir;
using testing::WriteFile;

// The map is moved into the returned function, which therefore owns its variables and can outlive
// the caller's map. A variable set to "" comes back as an engaged empty string, distinct from the
// nullopt of an unset one; the rules treat both as missing.
Getenv envOf(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](const char* name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

int partsOf(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '/')) + 1; }

#ifdef _WIN32
// Sources that all fail: no board query program, no firmware table, a drive that is not there.
SourcePaths pathsUnder(const TempDir& dir) {
  SourcePaths p;
  p.wmic = dir / "no-wmic.exe";
  p.firmwareTable = [] { return Result<std::string>(Fail("no firmware table here")); };
  p.tempDir = "Q:\\Temp";
  return p;
}
#else
// Every file of the sources under `dir` (none of them there until a test writes it).
SourcePaths pathsUnder(const TempDir& dir) {
  SourcePaths p;
  p.diskByUUID = dir / "by-uuid";
  p.productUUID = dir / "product_uuid";
  p.smbiosTable = dir / "DMI";
  p.tempDir = dir / "tmp";
  return p;
}
#endif

// One SMBIOS structure: type, formatted length, a handle, the rest of the formatted
// area, then its strings (each closed by a zero) and the closing zero.
Bytes structure(uint8_t type, const Bytes& rest, std::string_view strings = "") {
  // Sized first: GCC 12 at -O3 misreads inserting behind a four-byte initializer list
  // as a copy out of bounds.
  Bytes s(4 + rest.size());
  s[0] = type;
  // The length covers the four header bytes and `rest` but not the strings: 14 further bytes give
  // 18. It is a single byte, so `rest` can hold at most 251 bytes.
  s[1] = static_cast<uint8_t>(4 + rest.size());
  s[2] = 0x00;
  s[3] = type;
  std::ranges::copy(rest, s.begin() + 4);
  s.insert(s.end(), strings.begin(), strings.end());
  // The string area has to end in two zeros. With strings, the caller's last string brings the
  // first and the line below adds the second; without strings, both are added here. Passing
  // strings that lack their final zero therefore builds a deliberately unterminated structure.
  if (strings.empty()) s.push_back(0);
  s.push_back(0);
  return s;
}

// A system-information structure (length 27) with the given 16 UUID bytes.
Bytes systemInfo(const Bytes& uuid, std::string_view strings = std::string_view("Maker\0Board\0", 12)) {
  // Four filler bytes after the four-byte header put the UUID at offset 8. With the three bytes
  // after it the formatted length is 4 + 4 + 16 + 3 = 27. The default strings carry an explicit
  // size of 12 because the text contains zeros that would otherwise cut it short.
  Bytes rest{1, 2, 3, 4};
  rest.insert(rest.end(), uuid.begin(), uuid.end());
  rest.insert(rest.end(), {6, 0, 0});
  return structure(1, rest, strings);
}

Bytes join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The first three fields are stored little-endian, so 33 22 11 00 prints as 00112233, 55 44 as
// 4455 and 77 66 as 6677. The last eight bytes print in the order stored.
const Bytes kUUID = {0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
const std::string kUUIDText = "00112233-4455-6677-8899-AABBCCDDEEFF";
// The literal is split after "Vendor\0" because an escape directly followed by the 1 would be read
// as the octal escape \01. The size 11 counts both closing zeros, and the whole structure takes 4
// + 14 + 11 + 1 = 30 bytes.
const Bytes kBIOS = structure(0, Bytes(14, 0x01), std::string_view("Vendor\0" "1.0\0", 11));
const Bytes kEnd = structure(127, {});

// Built from iterators so that the zeros inside a table survive; a C-string conversion would stop
// at the first one.
std::string text(const Bytes& b) { return std::string(b.begin(), b.end()); }

TEST(FingerprintUser, FirstSetVariableWins) {
  struct Case {
    std::map<std::string, std::string> env;
    Component want;
  };
  const Case cases[] = {
#ifdef _WIN32
      {{{"USERNAME", "alice"}, {"USER", "bob"}}, {"alice", "USERNAME environment variable"}},
      {{{"USERNAME", ""}}, {"null", "null: USERNAME is not set"}},
      {{{"USER", "bob"}}, {"null", "null: USERNAME is not set"}},
#else
      {{{"USER", "alice"}, {"LOGNAME", "bob"}}, {"alice", "USER environment variable"}},
      {{{"LOGNAME", "bob"}}, {"bob", "LOGNAME environment variable"}},
      {{{"USER", ""}, {"LOGNAME", "bob"}}, {"bob", "LOGNAME environment variable"}},
      {{{"USER", ""}}, {"null", "null: neither USER nor LOGNAME is set"}},
      {{}, {"null", "null: neither USER nor LOGNAME is set"}},
#endif
  };
  for (const auto& c : cases) EXPECT_EQ(userNameDetail(envOf(c.env)), c.want) << c.want.Source;

  EXPECT_EQ(variableDetail(envOf({}), {"USERNAME"}), (Component{"null", "null: USERNAME is not set"}));
  EXPECT_EQ(variableDetail(envOf({}), {"A", "B", "C"}).Source, "null: none of A, B, C is set");
}

TEST(FingerprintComputer, VariableThenHostName) {
  // Wraps a fixed result as a host name lookup. An empty name is a successful lookup, yet it must
  // end in the same "null" as a failed one.
  auto host = [](Result<std::string> r) { return [r] { return r; }; };
  EXPECT_EQ(computerDetail(envOf({{"HOSTNAME", "box"}}), "HOSTNAME", host("other")),
            (Component{"box", "HOSTNAME environment variable"}));
  EXPECT_EQ(computerDetail(envOf({{"HOSTNAME", ""}}), "HOSTNAME", host("other")), (Component{"other", "hostname"}));
  const Component none{"null", "null: neither HOSTNAME nor the hostname is available"};
  EXPECT_EQ(computerDetail(envOf({}), "HOSTNAME", host("")), none);
  EXPECT_EQ(computerDetail(envOf({}), "HOSTNAME", host(Fail("refused"))), none);
}

TEST(FingerprintDetails, JoinsFiveValuesAndListsTheNulls) {
  Details d;
  d.User = found("alice", "USER environment variable");
  d.Computer = missing("neither HOSTNAME nor the hostname is available");
  d.MAC = found("00-1A-2B-3C-4D-5E", "interface \"eth0\" owning 10.0.0.2");
  d.Volume = found("-1582119980", "statfs(/tmp) file system id");
  d.Board = missing("product_uuid unavailable and the SMBIOS table has no usable UUID");
  EXPECT_EQ(d.String(), "alice/null/00-1A-2B-3C-4D-5E/-1582119980/null");
  EXPECT_EQ(d.Nulls(), (std::vector<std::string>{
                           "computer (neither HOSTNAME nor the hostname is available)",
                           "board (product_uuid unavailable and the SMBIOS table has no usable UUID)"}));

  Details empty;  // nothing determined at all still gives five parts
  EXPECT_EQ(empty.String(), "null/null/null/null/null");
  empty.User = missing("neither USER nor LOGNAME is set");
  // The reason is listed without the "null: " prefix that missing() puts in front of it.
  EXPECT_EQ(empty.Nulls().front(), "user (neither USER nor LOGNAME is set)");
  // The other four have the default value "null" and no reason at all, and still have to be
  // listed.
  EXPECT_EQ(empty.Nulls().size(), 5u);
}

TEST(FingerprintMAC, Format) {
  EXPECT_EQ(formatMAC(Bytes{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}), "00-1A-2B-3C-4D-5E");
  // Small bytes keep their leading zero, and the length is not fixed at six bytes.
  EXPECT_EQ(formatMAC(Bytes{0xFF, 0x0A}), "FF-0A");
  EXPECT_EQ(formatMAC(Bytes{}), "");
}

TEST(FingerprintMAC, InterfaceOwningTheHostAddress) {
  // The explicit sizes keep the zero bytes: without them 0A 00 00 01 would shrink to the single
  // byte 0A.
  const std::string v4("\xC0\xA8\x01\x05", 4), other("\x0A\x00\x00\x01", 4), loop("\x7F\x00\x01\x01", 4);
  const NetInterface lo{"lo", Bytes(6, 0), {loop}};
  // The host address comes second here, so a search that looked only at an interface's first
  // address would miss it.
  const NetInterface eth{"eth0", {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}, {other, v4}};
  // The quote in the name checks that the source text escapes it.
  const NetInterface wlan{"wl\"an", {0x02, 0, 0, 0, 0, 0x01}, {v4}};
  const NetInterface tun{"tun0", {}, {v4}};
  using Addrs = Result<std::vector<IPAddress>>;
  using Ifaces = Result<std::vector<NetInterface>>;
  struct Case {
    Result<std::string> host;
    Addrs addrs;
    Ifaces ifaces;
    Component want;
  };
  // The first owner is final even when it has no hardware address: with tun0 listed before eth0
  // the result is "null", although eth0 owns the same address and has one. Both an empty hardware
  // address (tun0) and six zero bytes (lo) count as having none.
  const Case cases[] = {
      {Fail("gethostname: Operation not permitted"), Addrs{}, Ifaces{},
       {"null", "null: hostname unavailable: gethostname: Operation not permitted"}},
      {"box", Fail("lookup box: Name or service not known"), Ifaces{},
       {"null", "null: the hostname did not resolve: lookup box: Name or service not known"}},
      {"box", Addrs{}, Ifaces{}, {"null", "null: the hostname resolved to no address"}},
      {"box", Addrs{{{v4, "192.168.1.5"}}}, Fail("getifaddrs: Too many open files"),
       {"null", "null: network interfaces unavailable: getifaddrs: Too many open files"}},
      // The first resolved address decides; the first interface owning it wins.
      {"box", Addrs{{{v4, "192.168.1.5"}, {loop, "127.0.1.1"}}}, Ifaces{{lo, eth, wlan}},
       {"00-1A-2B-3C-4D-5E", "interface \"eth0\" owning 192.168.1.5"}},
      {"box", Addrs{{{v4, "192.168.1.5"}}}, Ifaces{{lo, wlan, eth}},
       {"02-00-00-00-00-01", "interface \"wl\\\"an\" owning 192.168.1.5"}},
      {"box", Addrs{{{v4, "192.168.1.5"}}}, Ifaces{{tun, eth}},
       {"null", "null: interface \"tun0\" owning 192.168.1.5 has no hardware address"}},
      {"box", Addrs{{{loop, "127.0.1.1"}}}, Ifaces{{lo}},
       {"null", "null: interface \"lo\" owning 127.0.1.1 has no hardware address"}},
      {"box", Addrs{{{loop, "127.0.1.1"}}}, Ifaces{{eth}},
       {"null", "null: no interface owns the hostname's address 127.0.1.1"}},
  };
  for (const auto& c : cases) {
    int resolves = 0, lists = 0;
    Network net{[&] { return c.host; },
                [&](const std::string& host) {
                  ++resolves;
                  EXPECT_EQ(host, "box");
                  return c.addrs;
                },
                [&] {
                  ++lists;
                  return c.ifaces;
                }};
    EXPECT_EQ(macAddressDetail(net), c.want);
    // A failed step stops the walk: nothing after it is asked.
    EXPECT_EQ(resolves, c.host ? 1 : 0) << c.want.Source;
    // The interfaces are requested only once there is an address to look for, so an empty
    // resolution stops the walk just as a failed one does.
    EXPECT_EQ(lists, c.host && c.addrs && !c.addrs->empty() ? 1 : 0) << c.want.Source;
  }
}

TEST(FingerprintVolume, SerialIsASigned32BitDecimal) {
  // 0xA1B2C3D4 is 2712847316 unsigned; subtracting 2^32 (4294967296) gives -1582119980.
  EXPECT_EQ(formatSerial(0xA1B2C3D4), "-1582119980");
  EXPECT_EQ(formatSerial(0x7FFFFFFF), "2147483647");
  EXPECT_EQ(formatSerial(0x80000000), "-2147483648");
  EXPECT_EQ(formatSerial(0xFFFFFFFF), "-1");
  EXPECT_EQ(formatSerial(0), "0");

  EXPECT_EQ(serialFromUUID("a1b2c3d4-e5f6-4711-8899-aabbccddeeff"), 0xA1B2C3D4u);
  EXPECT_EQ(serialFromUUID("A1B2-C3D4"), 0xA1B2C3D4u);  // a FAT volume's serial
  EXPECT_EQ(serialFromUUID("0123456789ABCDEF"), 0x01234567u);
  EXPECT_EQ(serialFromUUID("a1b2-c3"), std::nullopt);
  // The "g" has to end the parse. If it were skipped like a dash, the digits after it would still
  // make up eight: a1b2c340.
  EXPECT_EQ(serialFromUUID("a1b2c3g4-0000"), std::nullopt);
  EXPECT_EQ(serialFromUUID(""), std::nullopt);
}

TEST(FingerprintVolume, RootOfTheTemporaryFolder) {
  const std::pair<std::string, std::string> cases[] = {
      {"D:\\Users\\p\\AppData\\Local\\Temp", "D:\\"},
      {"e:/tmp", "e:\\"},
      {"C:\\", "C:\\"},
      {"D:", "C:\\"},
      {"D:tmp", "C:\\"},
      {"\\\\server\\share\\tmp", "C:\\"},
      {"/tmp", "C:\\"},
      {"", "C:\\"},
  };
  for (const auto& [dir, want] : cases) EXPECT_EQ(volumeRootOf(dir), want) << dir;
}

#ifdef _WIN32
TEST(FingerprintVolume, SerialOfTheTemporaryFoldersVolume) {
  TempDir dir;
  SourcePaths paths;
  for (const std::string& tmp : {dir.path(), std::string("/tmp")}) {  // a path without a drive: C:
    paths.tempDir = tmp;
    const std::string root = volumeRootOf(tmp);
    Component c = volumeSerialDetail(paths);
    // Wine's mount manager answers "Invalid function" for some host file systems (and
    // did so here on a busy machine): the reason is then the system's, as it should be.
    if (c.Null() && c.Source.ends_with("failed: Invalid function")) {
      GTEST_SKIP() << "Wine gives no serial for this volume: " << c.Source;
    }
    ASSERT_FALSE(c.Null()) << c.Source;
    EXPECT_EQ(c.Source, "GetVolumeInformation(" + root + ")");
    EXPECT_EQ(std::to_string(std::stoll(c.Value)), c.Value);
    EXPECT_GE(std::stoll(c.Value), INT32_MIN);
    EXPECT_LE(std::stoll(c.Value), INT32_MAX);
  }
  paths.tempDir = "Q:\\Temp";  // no such drive
  Component none = volumeSerialDetail(paths);
  EXPECT_TRUE(none.Null());
  EXPECT_TRUE(none.Source.starts_with("null: GetVolumeInformation(Q:\\) failed: ")) << none.Source;
  paths.tempDir = std::string("\0:\\Temp", 8);
  EXPECT_EQ(volumeSerialDetail(paths).Source,
            "null: volume root is not a valid string: the path does not start with a drive letter");
}

#else
TEST(FingerprintVolume, UUIDFromTheDeviceLinks) {
  TempDir dir;
  std::filesystem::create_directories(dir / "by-uuid");
  std::filesystem::create_symlink("/nonexistent/sda9", dir / "by-uuid/dangling");
  WriteFile(dir / "by-uuid/00000000-plain-file", "");
  std::filesystem::create_symlink("/dev/null", dir / "by-uuid/a1b2c3d4-e5f6-4711-8899-aabbccddeeff");
  struct stat null {};
  ASSERT_EQ(::stat("/dev/null", &null), 0);

  EXPECT_EQ(uuidOfDevice(dir / "by-uuid", null.st_rdev), "a1b2c3d4-e5f6-4711-8899-aabbccddeeff");
  EXPECT_EQ(uuidOfDevice(dir / "by-uuid", 0), std::nullopt);  // a plain file's st_rdev never matches
  EXPECT_EQ(uuidOfDevice(dir / "missing", null.st_rdev), std::nullopt);
}

TEST(FingerprintVolume, FileSystemIdWithoutAUUID) {
  TempDir dir;
  SourcePaths paths = pathsUnder(dir);
  std::filesystem::create_directories(paths.diskByUUID);
  std::filesystem::create_directories(paths.tempDir);
  Component c = volumeSerialDetail(paths);
  if (c.Null()) {
    EXPECT_EQ(c.Source, "null: the file system holding " + paths.tempDir + " has neither a UUID nor an id");
  } else {
    EXPECT_EQ(c.Source, "statfs(" + paths.tempDir + ") file system id");
    EXPECT_EQ(std::to_string(std::stoll(c.Value)), c.Value);
    EXPECT_GE(std::stoll(c.Value), INT32_MIN);
    EXPECT_LE(std::stoll(c.Value), INT32_MAX);
  }

  paths.tempDir = dir / "gone";
  EXPECT_EQ(volumeSerialDetail(paths),
            (Component{"null", "null: statfs(" + paths.tempDir + ") failed: No such file or directory"}));
}

#endif  // the device links and statfs are Linux's

TEST(FingerprintBoard, QueryOutput) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"UUID  \r\n\r\n4c4c4544-0042-3510-8052-b4c04f4e4d32  \r\n\r\n", "4C4C4544-0042-3510-8052-B4C04F4E4D32"},
      {"uuid\n   \n\tabc-def\nsecond\n", "ABC-DEF"},
      {"4c4c4544-0042-3510-8052-b4c04f4e4d32", "4C4C4544-0042-3510-8052-B4C04F4E4D32"},  // product_uuid
      {"UUID\r\n\r\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [out, want] : cases) EXPECT_EQ(parseWMICUUID(out), want) << out;

  // A command writing UTF-16 into a pipe or file: with its byte-order mark or without.
  const std::u16string uuid = u"UUID  \r\n4c4c4544-0042\r\n";
  std::string bom = "\xFF\xFE", bare;
  for (char16_t u : uuid) {
    for (std::string* s : {&bom, &bare}) *s += {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
  }
  EXPECT_EQ(commandOutputText(bom), "UUID  \r\n4c4c4544-0042\r\n");
  EXPECT_EQ(commandOutputText(bare), "UUID  \r\n4c4c4544-0042\r\n");
  EXPECT_EQ(parseWMICUUID(commandOutputText(bom)), "4C4C4544-0042");
  EXPECT_EQ(commandOutputText("UUID\r\nab"), "UUID\r\nab");  // bytes stay bytes
  EXPECT_EQ(commandOutputText(std::string("a\0\0\0", 4)), std::string("a\0\0\0", 4));
  EXPECT_EQ(commandOutputText(""), "");
}

TEST(FingerprintBoard, SMBIOSWalk) {
  const Bytes ff(16, 0xFF), zero(16, 0x00);
  // The UUID occupies offsets 8 to 23 and so needs a length of at least 24; 23 is the closest
  // length that fails.
  Bytes shortSystem = structure(1, Bytes(19, 0x42));  // formatted length 23: no UUID field
  Bytes noStrings = systemInfo(kUUID, "");
  Bytes whole = join({kBIOS, systemInfo(kUUID), kEnd});
  struct Case {
    std::string name;
    Bytes table;
    std::optional<std::string> want;
  };
  // In the case without a double zero, "abc" gets only one closing zero, so its string area runs
  // into the next structure up to the bytes 6, 0, 0 that end the formatted area there. The walk
  // would resume at "Maker", whose "a" (0x61) reads as a length of 97, far past the table. The two
  // cut tables leave 20 of 27 formatted bytes and 3 of 4 header bytes.
  const Case cases[] = {
      {"after a structure with strings", whole, kUUIDText},
      {"first in the table, without strings", join({noStrings, kEnd}), kUUIDText},
      {"no end-of-table structure", join({kBIOS, systemInfo(kUUID)}), kUUIDText},
      {"all 0xFF", join({kBIOS, systemInfo(ff), kEnd}), std::nullopt},
      {"all 0x00", join({kBIOS, systemInfo(zero), kEnd}), std::nullopt},
      {"too short for a UUID", join({kBIOS, shortSystem, kEnd}), std::nullopt},
      {"after the end of the table", join({kBIOS, kEnd, systemInfo(kUUID)}), std::nullopt},
      {"cut inside the formatted area", Bytes(whole.begin(), whole.begin() + kBIOS.size() + 20), std::nullopt},
      {"cut inside the header", Bytes(whole.begin(), whole.begin() + kBIOS.size() + 3), std::nullopt},
      {"a length below 4 stops the walk", join({{0x00, 0x03, 0x00, 0x00, 0x00, 0x00}, systemInfo(kUUID)}), std::nullopt},
      {"a string area without its double zero swallows the rest",
       join({structure(0, {}, std::string_view("abc", 3)), systemInfo(kUUID)}), std::nullopt},
      {"empty", {}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(uuidFromSMBIOS(c.table), c.want) << c.name;

  // The structure found starts at its type byte and spans its formatted area.
  auto system = findSMBIOSType(whole, 1);
  ASSERT_TRUE(system);
  // Comparing addresses shows that the result is a view into `whole`, not a copy, so the table has
  // to outlive it.
  EXPECT_EQ(system->data(), whole.data() + kBIOS.size());
  EXPECT_EQ(system->size(), 27u);
  // Type 127 ends the walk but can itself be searched for, so a structure's type must be compared
  // with the wanted one before the end is acted on.
  EXPECT_EQ(findSMBIOSType(whole, 127)->data(), whole.data() + whole.size() - kEnd.size());
  EXPECT_EQ(findSMBIOSType(whole, 2), std::nullopt);
}

TEST(FingerprintBoard, RawFirmwareReply) {
  Bytes table = join({kBIOS, systemInfo(kUUID), kEnd});
  auto reply = [&](uint32_t length, size_t keep) {
    Bytes r = join({{0, 3, 4, 0, uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16), uint8_t(length >> 24)}, table});
    r.resize(keep);
    return r;
  };
  Bytes whole = reply(static_cast<uint32_t>(table.size()), table.size() + 8);
  auto got = smbiosTableFromRaw(whole);
  ASSERT_TRUE(got);
  EXPECT_EQ(Bytes(got->begin(), got->end()), table);
  EXPECT_EQ(uuidFromSMBIOS(*got), kUUIDText);
  EXPECT_EQ(smbiosTableFromRaw(reply(static_cast<uint32_t>(table.size()), table.size() + 7)), std::nullopt);
  EXPECT_EQ(smbiosTableFromRaw(reply(0xFFFFFFFF, table.size() + 8)), std::nullopt);
  EXPECT_EQ(smbiosTableFromRaw(reply(0, 7)), std::nullopt);
  EXPECT_EQ(smbiosTableFromRaw(reply(0, 8))->size(), 0u);
}

#ifdef _WIN32
// The firmware's raw reply around a structure table: the 8-byte header with its length.
std::string rawReply(const Bytes& table) {
  const auto n = static_cast<uint32_t>(table.size());
  return text(join({{0, 3, 4, 0, uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)}, table}));
}

// The query is a program of the system: here the stand-in, told what to print.
TEST(FingerprintBoard, WMICWithinItsDeadlineThenTheFirmwareTable) {
  TempDir dir;
  SourcePaths paths = pathsUnder(dir);
  const Component none{"null", "null: wmic unavailable and the SMBIOS table has no usable UUID"};
  EXPECT_EQ(motherboardUUIDDetail(paths), none);  // no program, no table

  paths.firmwareTable = [] { return Result<std::string>(rawReply(join({kBIOS, systemInfo(Bytes(16, 0xFF)), kEnd}))); };
  EXPECT_EQ(motherboardUUIDDetail(paths), none);
  paths.firmwareTable = [] { return Result<std::string>(rawReply(join({kBIOS, systemInfo(kUUID), kEnd}))); };
  EXPECT_EQ(motherboardUUIDDetail(paths), (Component{kUUIDText, "SMBIOS firmware table (wmic unavailable)"}));

  paths.wmic = STANDIN;
  struct Case {
    std::vector<std::string> args;
    Component want;
  };
  const Component fromQuery{"4C4C4544-0042-3510-8052-B4C04F4E4D32", "wmic csproduct"};
  const Component fromTable{kUUIDText, "SMBIOS firmware table (wmic unavailable)"};
  const Case cases[] = {
      {{"--print", "UUID  \r\n\r\n4c4c4544-0042-3510-8052-b4c04f4e4d32  \r\n\r\n"}, fromQuery},
      {{"--print-utf16", "UUID  \r\n\r\n4c4c4544-0042-3510-8052-b4c04f4e4d32  \r\n\r\n"}, fromQuery},
      {{"--print", "UUID\r\n\r\n"}, fromTable},                                       // nothing under the header
      {{"--print", "4c4c4544-0042-3510-8052-b4c04f4e4d32\r\n", "1"}, fromTable},       // a failed query
      {{"--sleep", "20000"}, fromTable},                                                // past the deadline
  };
  paths.wmicDeadline = std::chrono::milliseconds(500);
  for (const Case& c : cases) {
    paths.wmicArgs = c.args;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(motherboardUUIDDetail(paths), c.want) << c.args.front() << " " << c.args.back();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << "the deadline did not hold";
  }
  paths.wmicArgs = {"--sleep", "20000"};
  auto late = motherboardUUIDFromWMIC(paths);
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().Message(), std::string(STANDIN) + " did not finish within 500ms");
}

#else
TEST(FingerprintBoard, ProductUUIDThenSMBIOSTable) {
  TempDir dir;
  const SourcePaths paths = pathsUnder(dir);
  const Component none{"null", "null: product_uuid unavailable and the SMBIOS table has no usable UUID"};
  EXPECT_EQ(motherboardUUIDDetail(paths), none);  // neither file exists

  WriteFile(paths.smbiosTable, text(join({kBIOS, systemInfo(Bytes(16, 0xFF)), kEnd})));
  EXPECT_EQ(motherboardUUIDDetail(paths), none);

  WriteFile(paths.smbiosTable, text(join({kBIOS, systemInfo(kUUID), kEnd})));
  EXPECT_EQ(motherboardUUIDDetail(paths), (Component{kUUIDText, "SMBIOS firmware table (product_uuid unavailable)"}));

  WriteFile(paths.productUUID, " \n");
  EXPECT_EQ(motherboardUUIDDetail(paths).Value, kUUIDText);

  WriteFile(paths.productUUID, "4c4c4544-0042-3510-8052-b4c04f4e4d32\n");
  EXPECT_EQ(motherboardUUIDDetail(paths), (Component{"4C4C4544-0042-3510-8052-B4C04F4E4D32", paths.productUUID}));

  if (::geteuid() != 0) {  // root reads anything: the usual root-only mode cannot be shown
    ::chmod(paths.productUUID.c_str(), 0);
    EXPECT_EQ(motherboardUUIDDetail(paths).Source, "SMBIOS firmware table (product_uuid unavailable)");
  }
}

#endif

TEST(FingerprintCollect, OnceForSequentialAndConcurrentCallers) {
  std::atomic<int> runs = 0;
  OnceDetails once([&] {
    ++runs;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // let the others arrive and wait
    Details d;
    d.User = found("alice", "USER environment variable");
    d.Took = std::chrono::milliseconds(20);
    return d;
  });
  // Sized before any thread starts: each caller writes only its own element and the vector never
  // grows, so no lock is needed.
  std::vector<Details> seen(8);
  {
    // Leaving this block destroys the jthreads, which joins them, so the results are read only
    // after every caller has finished.
    std::vector<std::jthread> callers;
    for (auto& s : seen) callers.emplace_back([&once, &s] { s = once.Get(); });
  }
  EXPECT_EQ(runs, 1);
  for (const auto& s : seen) EXPECT_EQ(s.String(), "alice/null/null/null/null");
  // This compares whole Details, sources and Took included, not just the joined text.
  EXPECT_EQ(once.Get(), seen.front());
  EXPECT_EQ(runs, 1);
}

TEST(FingerprintCollect, ThisMachine) {
  // Whatever this machine offers, every component is a value or "null" with a reason,
  // and the process-wide details are collected once.
  std::string first = Fingerprint();
  Details d = Collect();
  EXPECT_EQ(Fingerprint(), first);
  EXPECT_EQ(d.String(), first);
  EXPECT_EQ(Collect().Took, d.Took);
  EXPECT_EQ(partsOf(first), 5) << first;
  for (const Component* c : {&d.User, &d.Computer, &d.MAC, &d.Volume, &d.Board}) {
    EXPECT_FALSE(c->Value.empty());
    EXPECT_EQ(c->Null(), c->Source.starts_with("null: ")) << c->Source;
  }

  TempDir dir;
  Details bare = collectDetails(pathsUnder(dir), envOf({}));  // none of the files exists
  EXPECT_EQ(partsOf(bare.String()), 5) << bare.String();
  EXPECT_TRUE(bare.User.Null());
  EXPECT_TRUE(bare.Volume.Null());
  EXPECT_TRUE(bare.Board.Null());
#ifdef _WIN32
  EXPECT_EQ(bare.Nulls().front(), "user (USERNAME is not set)");
#else
  EXPECT_EQ(bare.Nulls().front(), "user (neither USER nor LOGNAME is set)");
#endif
  EXPECT_GT(bare.Took.count(), 0);
}

}  // namespace
}  // namespace vxo::game
