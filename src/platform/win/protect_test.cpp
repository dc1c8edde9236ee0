// The system's data protection as the launcher calls it: what it seals opens again only
// with the same entropy and the same bytes.
#include <gtest/gtest.h>

#include "platform/protect.h"

namespace vxo::platform {
namespace {

const std::string kEntropy = "0123456789abcdef0123456789ABCDEF";

TEST(Protect, RoundTripsAndRefusesAnyOtherEntropyOrBytes) {
  const std::string samples[] = {"a Quick Login key of 32 bytes...", "", std::string("\0\xff", 2)};
  for (const std::string& data : samples) {
    auto first = ProtectForUser(data, kEntropy);
    auto second = ProtectForUser(data, kEntropy);
    ASSERT_TRUE(first && second) << (first ? second : first).error().Message();
    EXPECT_NE(*first, *second) << "each seal is fresh";
    if (!data.empty()) {
      EXPECT_EQ(first->find(data), std::string::npos) << "stored in the clear";
    }
    for (const std::string& blob : {*first, *second}) {
      auto back = UnprotectForUser(blob, kEntropy);
      ASSERT_TRUE(back) << back.error().Message();
      EXPECT_EQ(*back, data);
    }
  }

  auto sealed = ProtectForUser("secret", kEntropy);
  ASSERT_TRUE(sealed);
  const std::string& blob = *sealed;
  struct Case {
    std::string name, blob, entropy;
  };
  std::vector<Case> cases = {
      {"other entropy", blob, "1123456789abcdef0123456789ABCDEF"},
      {"no entropy", blob, ""},
      {"empty blob", "", kEntropy},
      {"cut short", blob.substr(0, blob.size() - 1), kEntropy},
  };
  // Bytes of the sealed data and of its signature at the end (Wine checks only these; the
  // system checks every byte of the header too).
  for (size_t at : {blob.size() - 1, blob.size() - 25, blob.size() - 40}) {
    std::string flipped = blob;
    flipped[at] ^= 0x20;
    cases.push_back({"flipped byte " + std::to_string(at), flipped, kEntropy});
  }
  for (const Case& c : cases) {
    auto opened = UnprotectForUser(c.blob, c.entropy);
    EXPECT_FALSE(opened) << c.name;
    if (!opened) {
      EXPECT_TRUE(opened.error().Message().starts_with("protect: CryptUnprotectData: ")) << opened.error().Message();
    }
  }
}

}  // namespace
}  // namespace vxo::platform
