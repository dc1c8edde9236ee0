#include "updater/xz.h"

#include "updater/reason.h"

#include <gtest/gtest.h>
#include <lzma.h>

#include <string>

namespace vxo::updater {
namespace {

std::string compress(const std::string& plain) {
  std::string out(lzma_stream_buffer_bound(plain.size()), '\0');
  size_t pos = 0;
  lzma_ret r = lzma_easy_buffer_encode(6, LZMA_CHECK_CRC64, nullptr, reinterpret_cast<const uint8_t*>(plain.data()),
                                       plain.size(), reinterpret_cast<uint8_t*>(out.data()), &pos, out.size());
  EXPECT_EQ(r, LZMA_OK);
  out.resize(pos);
  return out;
}

std::string decode(const std::string& compressed, size_t chunk, vxo::Result<void>* finished) {
  std::string got;
  auto d = XZDecoder::Create([&](std::string_view b) -> vxo::Result<void> {
    got += b;
    return {};
  });
  EXPECT_TRUE(d.has_value());
  for (size_t at = 0; at < compressed.size(); at += chunk) {
    if (auto w = (*d)->Write(std::string_view(compressed).substr(at, chunk)); !w) {
      *finished = w;
      return got;
    }
  }
  *finished = (*d)->Finish();
  return got;
}

// A stream whose 8 MiB dictionary is larger than the decoder's small blocks, decoded in
// uneven pieces, and the errors of cut and damaged streams.
TEST(XZDecoder, DecodesLargeDictionaryStreamsAndRejectsDamage) {
  std::string plain;
  for (uint64_t i = 0; plain.size() < (3u << 20); ++i) plain += "line " + std::to_string(i * 7919 % 100003) + "\n";
  std::string xz = compress(plain);
  vxo::Result<void> done;
  EXPECT_EQ(decode(xz, 65537, &done), plain);
  EXPECT_TRUE(done.has_value());

  decode(xz.substr(0, xz.size() / 2), 4096, &done);
  ASSERT_FALSE(done.has_value());
  EXPECT_EQ(done.error().Message(), "xz: the compressed data is truncated");

  std::string damaged = xz;
  damaged[damaged.size() / 2] ^= 0x55;
  decode(damaged, 4096, &done);
  ASSERT_FALSE(done.has_value());
  EXPECT_TRUE(As<CorruptData>(done.error()));
}

// The format allows zero padding after a stream (in fours); anything else after the end
// is damage, not more of the file.
TEST(XZDecoder, WhatFollowsTheEndOfTheStream) {
  std::string xz = compress("the file");
  vxo::Result<void> done;
  EXPECT_EQ(decode(xz + std::string(4096, '\0'), 1000, &done), "the file");
  EXPECT_TRUE(done.has_value());
  decode(xz + "trailing garbage", 1000, &done);
  ASSERT_FALSE(done.has_value());
  EXPECT_TRUE(As<CorruptData>(done.error())) << done.error().Message();
  EXPECT_EQ(Classify(done.error()), Reason::Corrupted);
}

}  // namespace
}  // namespace vxo::updater
