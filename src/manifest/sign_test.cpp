/*
 * Checks where a document's signature is published and that a signature holds only for the exact
 * bytes it was made over. Signing comes from the publishing tool's code and checking from the
 * launcher's, so the two sides are tested against each other with one fixture key pair. The last
 * test covers the compiled-in key and the hex decoder that the fixture loader also relies on.
 */
#include "manifest/sign.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "../../tools/publish/signer.h"

namespace vxo::manifest {
namespace {

// Extraction stops at whitespace, so a newline after the digits does no harm; text that is not hex
// makes value() throw, which fails the calling test.
std::string fixtureKey(const char* name) {
  std::ifstream in(std::string(FIXTURES) + "/" + name);
  std::string hex;
  in >> hex;
  return DecodeHex(hex).value();
}

TEST(Signature, AddressOfTheSignature) {
  struct Case {
    const char* in;
    const char* want;
  };
  // The result is normalized as well as extended: a raw space becomes %20 while an existing %20 is
  // not escaped twice, and the scheme comes out in lower case.
  const Case cases[] = {
      {"https://u.invalid/7/files_list.json", "https://u.invalid/7/files_list.json.sig"},
      {"https://u.invalid/7/files_list.json?rev=2", "https://u.invalid/7/files_list.json.sig?rev=2"},
      {"https://u.invalid/7/files_list.json?rev=2#top", "https://u.invalid/7/files_list.json.sig?rev=2#top"},
      {"https://u.invalid/a%20b.json", "https://u.invalid/a%20b.json.sig"},
      {"https://u.invalid/a b.json", "https://u.invalid/a%20b.json.sig"},
      {"HTTPS://u.invalid:8443/m.json", "https://u.invalid:8443/m.json.sig"},
      {"https://u.invalid", "https://u.invalid.sig"},
      {"manifest.json", "manifest.json.sig"},
  };
  for (const auto& c : cases) {
    auto got = SignatureURL(c.in);
    ASSERT_TRUE(got) << c.in << ": " << got.error().Message();
    EXPECT_EQ(*got, c.want);
  }
  // In order: a broken percent-escape, a port that is not a number, a control character, an empty
  // scheme, and a scheme that starts with a digit.
  for (const char* bad : {"https://u.invalid/%zz.json", "https://u.invalid:x/m.json", "https://u.invalid/a\nb",
                          ":nothing", "1a:b/c"}) {
    auto got = SignatureURL(bad);
    ASSERT_FALSE(got) << bad;
    EXPECT_TRUE(got.error().Message().starts_with("manifest: ")) << got.error().Message();
    EXPECT_NE(got.error().Message().find(" is not a valid URL: "), std::string::npos);
  }
}

TEST(Signature, VerifiesExactBytes) {
  std::string seed = fixtureKey("demo-signing.key");
  std::string pub = fixtureKey("demo-signing.pub");
  auto derived = publish::PublicKeyOf(seed);
  ASSERT_TRUE(derived) << derived.error().Message();
  // Stops here if the fixture halves do not belong together, since every later check would then
  // fail for the wrong reason.
  ASSERT_EQ(*derived, pub);
  const std::string doc = R"({"version_list":[{"type":"en","versions":[]}]})" "\n";
  auto signature = publish::Sign(seed, doc);
  ASSERT_TRUE(signature) << signature.error().Message();
  const std::string& sig = *signature;

  EXPECT_TRUE(VerifySignature(pub, doc, sig));
  // Flipping the lowest bit always changes the byte, so each position, the final newline included,
  // is shown to be covered by the signature.
  for (size_t i = 0; i < doc.size(); ++i) {
    std::string changed = doc;
    changed[i] ^= 0x01;
    ASSERT_EQ(VerifySignature(pub, changed, sig).error().Message(), "manifest: signature does not match the document")
        << i;
  }
  EXPECT_FALSE(VerifySignature(pub, doc + " ", sig));
  EXPECT_FALSE(VerifySignature(pub, doc.substr(0, doc.size() - 1), sig));

  EXPECT_EQ(VerifySignature(pub, doc, sig.substr(0, 63)).error().Message(),
            "manifest: signature is 63 bytes, expected 64");
  // Key (31 bytes) and signature (63) are both too short here; the key's message shows that the
  // key is checked first.
  EXPECT_EQ(VerifySignature(pub.substr(1), doc, sig.substr(0, 63)).error().Message(),
            "manifest: no valid signing public key is configured");
  // Another key (fixed: the system's random source is not what this test is about).
  auto otherKey = publish::PublicKeyOf(std::string(32, '\x5a'));
  ASSERT_TRUE(otherKey) << otherKey.error().Message();
  EXPECT_FALSE(VerifySignature(*otherKey, doc, sig));
}

TEST(Signature, CompiledInKey) {
  // Whatever key this build was given, it is 64 hex digits that decode to 32 bytes.
  auto key = DefaultPublicKey();
  ASSERT_TRUE(key) << key.error().Message();
  EXPECT_EQ(key->size(), 32u);
  EXPECT_EQ(DecodeHex(EmbeddedPublicKeyText()), *key);
  EXPECT_FALSE(DecodeHex("abc"));
  EXPECT_FALSE(DecodeHex("zz"));
  EXPECT_EQ(DecodeHex("0aFF"), std::string("\x0a\xff", 2));
}

}  // namespace
}  // namespace vxo::manifest
