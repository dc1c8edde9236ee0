#include "hashutil/hashutil.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace vxo::hashutil {
namespace {

// SHA-512 of "abc" and of nothing (FIPS 180-2 test vectors).
constexpr const char* kAbc =
    "DDAF35A193617ABACC417349AE20413112E6FA4E89A97EA20A9EEEE64B55D39A2192992A274FC1A836BA3C23A3FEEBBD454D4423643CE80E2A"
    "9AC94FA54CA49F";
constexpr const char* kEmpty =
    "CF83E1357EEFB8BDF1542850D66D8007D620E4050B5715DC83F4A921D36CE9CE47D0D13C5D85F2B0FF8318D2877EEC2F63B931BD47417A81A5"
    "38327AF927DA3E";

TEST(Hash, FilesAndStreams) {
  testing::TempDir dir;
  testing::WriteFile(dir / "abc", "abc");
  testing::WriteFile(dir / "empty", "");
  EXPECT_EQ(File(Context::Background(), dir / "abc").value(), kAbc);
  EXPECT_EQ(File(Context::Background(), dir / "empty").value(), kEmpty);

  // Chunk boundaries: a file of 2.5 MiB hashes as the same bytes streamed.
  std::string big(5u << 19, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 4096);
  testing::WriteFile(dir / "big", big);
  size_t seen = 0;
  std::string tapped;  // what a job riding on the read (cutting it into chunks) sees
  auto fromFile = File(
      Context::Background(), dir / "big",
      [&](size_t n, bool ok) {
        EXPECT_TRUE(ok);
        EXPECT_LE(n, 1u << 20);
        seen += n;
      },
      [&](std::string_view bytes) { tapped += bytes; });
  EXPECT_EQ(seen, big.size());
  EXPECT_TRUE(tapped == big) << "every byte once, in order";
  std::istringstream in(big);
  Reader reader = NewReader(in);
  char buf[7000];
  size_t total = 0;
  for (size_t n; (n = reader.Read(buf)) > 0;) total += n;
  EXPECT_EQ(total, big.size());
  EXPECT_EQ(fromFile.value(), reader.Sum());

  Hasher h;
  h.Write("a");
  h.Write("bc");
  EXPECT_EQ(h.Sum(), kAbc);
  EXPECT_EQ(Format(std::string("\x01\xab\xff", 3)), "01ABFF");
}

// The size a caller knows only spares reads: the digest is always of the whole file,
// also when the file is no longer that size.
TEST(Hash, DescriptorWithAKnownSize) {
  testing::TempDir dir;
  std::string mib(1u << 20, 'm');
  struct Case {
    const char* name;
    std::string content;
    int64_t size;
  } cases[] = {
      {"small, as known", "abcdef", 6},
      {"empty, as known", "", 0},
      {"grew since", "abcdef", 3},
      {"shrank since", "abc", 6},
      {"one whole chunk", mib, static_cast<int64_t>(mib.size())},
      {"a chunk and a byte", mib + "x", static_cast<int64_t>(mib.size()) + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::WriteFile(dir / "f", c.content);
    auto fd = platform::OpenRead(dir / "f");
    ASSERT_TRUE(fd) << fd.error().Message();
    Hasher whole;
    whole.Write(c.content);
    auto digest = Descriptor(Context::Background(), fd->get(), dir / "f", {}, c.size);
    ASSERT_TRUE(digest) << digest.error().Message();
    EXPECT_EQ(*digest, whole.Sum());
  }
}

TEST(Hash, Failures) {
  auto missing = File(Context::Background(), "/nonexistent/file");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(IsFsError(missing.error(), FsError::NotFound)) << missing.error().Message();
#ifdef _WIN32
  // The folder on the way is missing: the path is not found (3), in the system's words.
  EXPECT_TRUE(missing.error().Message().starts_with("open /nonexistent/file: ")) << missing.error().Message();
  EXPECT_EQ(ErrnoOf(missing.error()), 3);
#else
  EXPECT_EQ(missing.error().Message(), "open /nonexistent/file: No such file or directory");
  EXPECT_EQ(ErrnoOf(missing.error()), ENOENT);
#endif

  testing::TempDir dir;
  auto isDir = File(Context::Background(), dir.path());
  ASSERT_FALSE(isDir);
#ifdef _WIN32
  // Windows does not open a folder as a file at all: access denied.
  EXPECT_TRUE(isDir.error().Message().starts_with("open " + dir.path() + ": ")) << isDir.error().Message();
  EXPECT_TRUE(IsFsError(isDir.error(), FsError::Denied)) << isDir.error().Message();
#else
  // Linux opens it; the first read fails.
  EXPECT_TRUE(isDir.error().Message().starts_with("hashing " + dir.path() + ": ")) << isDir.error().Message();
#endif

  testing::WriteFile(dir / "f", "data");
  auto [ctx, cancel] = Context::WithCancel(Context::Background());
  cancel();
  auto cancelled = File(ctx, dir / "f");
  ASSERT_FALSE(cancelled);
  EXPECT_TRUE(Is(cancelled.error(), kCancelled));
}

TEST(SizeTexts, Scaled) {
  struct Case {
    std::string got, want;
  };
  // The rows cover each branch of formatScaled. 1025TB is beyond the largest unit but still fits
  // four digits; with zero digits asked for, one is used, so 1.5 rounds to 2KB; and 0.00001 lies
  // below every divisor and would otherwise print as 1e-05.
  const Case cases[] = {
      {FormatBytes(0), "0B"},
      {FormatBytes(1023), "1023B"},
      {FormatBytes(1024), "1KB"},
      {FormatBytes(1536), "1.5KB"},
      {FormatBytes(123456789), "117.7MB"},
      {FormatBytes(5LL << 40), "5TB"},
      {FormatBytes(-1536), "-1.5KB"},
      {FormatBytes(1127000492212224LL), "1025TB"},
      {FormatBytes(10995116277760000LL), "10000TB"},  // four digits would need an exponent: plain form
      {FormatBytes(13574020800708608LL), "12345.5TB"},
      {FormatSpeed(1250000), "10Mbit/s"},
      {FormatSpeed(0), "0bit/s"},
      {FormatSpeed(0.1), "0.8bit/s"},
      {formatScaled(4, kByteUnits, 12345), "12.06KB"},
      {formatScaled(0, kByteUnits, 1536), "2KB"},
      {formatScaled(4, kBitUnits, 0.00001), "0.00001bit"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(SizeTexts, ForPeople) {
  const SizeUnits ru{{"Б", "КБ", "МБ", "ГБ", "ТБ"}, ","};
  struct Case {
    double bytes;
    std::string want;
    const SizeUnits& units = {};
  };
  const SizeUnits en;
  const Case cases[] = {
      {0, "0 B"},
      {999, "999 B"},
      {999.4, "999 B"},
      {999.5, "0.98 KB"},  // would round to 1000 B: the next unit
      {1023, "1.00 KB"},
      {1024, "1.00 KB"},
      {1536, "1.50 KB"},
      {10229, "9.99 KB"},
      {10235, "10.0 KB"},  // 9.995 rounds to 10.00: one decimal
      {102348, "99.9 KB"},
      {102349, "100 KB"},
      {1023487, "999 KB"},
      {1023488, "0.98 MB"},  // 999.5 KB
      {12.5 * 1048576, "12.5 MB"},
      {1.2 * 1073741824, "1.20 GB"},
      {3.4 * 1073741824, "3.40 GB"},
      {5.0 * 1099511627776, "5.00 TB"},
      {5000.0 * 1099511627776, "5000 TB"},  // the last unit takes any size
      {-5, "0 B"},
      {std::nan(""), "0 B"},
      {0, "0 Б", ru},
      {1.2 * 1073741824, "1,20 ГБ", ru},
      {12.5 * 1048576, "12,5 МБ", ru},
      {1023488, "0,98 МБ", ru},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatSize(c.bytes, c.units), c.want) << c.bytes;

  // Three digits at every size from 1 KB on (1.20, 12.5, 125, 0.98), so that the line
  // does not jump with every update.
  for (double kb = 1; kb < 1e10; kb *= 1.013) {
    std::string text = FormatSize(kb * 1024);
    std::string number = text.substr(0, text.find(' '));
    EXPECT_EQ(std::ranges::count_if(number, [](char c) { return c >= '0' && c <= '9'; }), 3) << text;
    EXPECT_LE(number.size(), 4u) << text;
  }
}

}  // namespace
}  // namespace vxo::hashutil
