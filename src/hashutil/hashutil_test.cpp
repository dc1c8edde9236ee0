/*
 * Checks the hashing against known digests and against itself, since a file read in large chunks
 * must give the same text as a stream read in small ones. It also covers the ways hashing can fail
 * and the rounding of the size and speed texts. Files live in a temporary folder made by each test
 * that needs one.
 */
#include "hashutil/hashutil.h"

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
  // The second term shifts the pattern by one in each 4096-byte block, so neighbouring blocks
  // differ.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 4096);
  testing::WriteFile(dir / "big", big);
  size_t seen = 0;
  // The callback checks only an upper bound and the total, because a read may return less than a
  // full chunk.
  auto fromFile = File(Context::Background(), dir / "big", [&](size_t n, bool ok) {
    EXPECT_TRUE(ok);
    EXPECT_LE(n, 1u << 20);
    seen += n;
  });
  EXPECT_EQ(seen, big.size());
  std::istringstream in(big);
  Reader reader = NewReader(in);
  // 7000 does not divide the file size: 374 full reads are followed by one of 3440 bytes, which
  // covers a partly filled buffer.
  char buf[7000];
  size_t total = 0;
  for (size_t n; (n = reader.Read(buf)) > 0;) total += n;
  EXPECT_EQ(total, big.size());
  EXPECT_EQ(fromFile.value(), reader.Sum());

  Hasher h;
  h.Write("a");
  h.Write("bc");
  EXPECT_EQ(h.Sum(), kAbc);
  // The bytes cover a leading zero digit and values above 0x7F.
  EXPECT_EQ(Format(std::string("\x01\xab\xff", 3)), "01ABFF");
}

TEST(Hash, Failures) {
  auto missing = File(Context::Background(), "/nonexistent/file");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Message(), "open /nonexistent/file: No such file or directory");
  EXPECT_EQ(ErrnoOf(missing.error()), ENOENT);

  testing::TempDir dir;
  // On Linux a directory can be opened for reading and only the read fails, so the message starts
  // with "hashing" and not "open".
  auto isDir = File(Context::Background(), dir.path());
  ASSERT_FALSE(isDir);
  EXPECT_TRUE(isDir.error().Message().starts_with("hashing " + dir.path() + ": ")) << isDir.error().Message();

  testing::WriteFile(dir / "f", "data");
  auto [ctx, cancel] = Context::WithCancel(Context::Background());
  // Cancelled before the start, so the check ahead of the first read already ends the call.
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

}  // namespace
}  // namespace vxo::hashutil
