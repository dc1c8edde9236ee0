#include "i18n/i18n.h"

#include <regex>
#include <set>

#include <gtest/gtest.h>

namespace vxo::i18n {
namespace {

TEST(Texts, CompiledInBundle) {
  auto bundle = Load();
  ASSERT_TRUE(bundle) << bundle.error().Message();

  EXPECT_EQ(bundle->T("en", "fetch.versionList"), "Fetching the version list...");
  EXPECT_NE(bundle->T("ru", "fetch.versionList"), bundle->T("en", "fetch.versionList"));
  EXPECT_EQ(bundle->T("de", "fetch.versionList"), "Fetching the version list...");  // not loaded: English
  EXPECT_EQ(bundle->T("en", "no.such.key"), "no.such.key");
  EXPECT_EQ(bundle->T("en", "check.progress", 3, 10), "Checking files... (3 / 10)");
  EXPECT_EQ(bundle->T("en", "check.progress"), "Checking files... (%[1]d / %[2]d)");
  EXPECT_EQ(bundle->T("en", "quickLogin.deleteConfirm", "Main"), "Delete the Quick Login profile \"Main\"?");

  auto langs = bundle->Languages();
  ASSERT_EQ(langs.size(), 2u);
  EXPECT_EQ(langs[0].Code, "en");
  EXPECT_EQ(langs[0].Name, "English");
  EXPECT_EQ(langs[1].Name, "Русский");
  EXPECT_TRUE(bundle->Has("ru"));
  EXPECT_EQ(bundle->Default().Code, "en");
}

TEST(Texts, EveryLanguageHasTheEnglishKeysWithTheSamePlaceholders) {
  const auto& fs = assets::Embedded();
  auto bundle = Load();
  ASSERT_TRUE(bundle);
  // Read the English keys through a second language's eyes: a key missing in Russian
  // would fall back to the English text.
  std::string en(fs.ReadFile("lang/en.json").value());
  std::regex keyRe("\"([a-zA-Z.]+)\":");
  std::set<std::string> keys;
  for (std::sregex_iterator it(en.begin(), en.end(), keyRe), end; it != end; ++it) keys.insert((*it)[1]);
  EXPECT_EQ(keys.size(), 58u);  // with "selfUpdate.startFailed", for a new build that would not start

  std::regex placeholder("%\\[\\d\\][sd]");
  auto placeholders = [&](const std::string& text) {
    std::multiset<std::string> out;
    for (std::sregex_iterator it(text.begin(), text.end(), placeholder), end; it != end; ++it) out.insert(it->str());
    return out;
  };
  for (const auto& key : keys) {
    std::string enText = bundle->T("en", key), ruText = bundle->T("ru", key);
    EXPECT_NE(enText, ruText) << key;
    EXPECT_EQ(placeholders(enText), placeholders(ruText)) << key;
  }
}

TEST(Texts, LoadFailures) {
  const std::string registry = R"({"languages":[{"code":"en","name":"English","enabled":true},
                                               {"code":"ru","name":"Russian","enabled":false}]})";
  struct Case {
    std::map<std::string, std::string> files;
    std::string want;
  };
  const Case cases[] = {
      {{{"lang/languages.json", registry}, {"lang/en.json", R"({"a":"A"})"}, {"lang/ru.json", "{}"}},
       "i18n: language \"ru\" has no translations"},
      {{{"lang/languages.json", R"({"languages":[{"code":"ru","enabled":true}]})"}, {"lang/ru.json", R"({"a":"Б"})"}},
       "i18n: the reference language \"en\" is missing"},
      {{{"lang/languages.json", registry}, {"lang/en.json", R"({"a":"A"})"}},
       "i18n: language \"ru\": open ru.json: file does not exist"},
      {{{"lang/languages.json", registry}, {"lang/en.json", R"({"a":1})"}, {"lang/ru.json", R"({"a":"Б"})"}},
       "i18n: language \"en\": parsing en.json: the text of \"a\" must be a JSON string"},
      {{{"lang/languages.json", "[1"}}, "i18n: parsing languages.json: "},
      {{{"other/x", ""}}, "i18n: opening embedded translations: sub lang: file does not exist"},
      {{{"lang/en.json", "{}"}}, "i18n: open languages.json: file does not exist"},
  };
  for (const auto& c : cases) {
    auto bundle = Load(assets::FS::FromFiles(c.files));
    ASSERT_FALSE(bundle) << c.want;
    EXPECT_TRUE(bundle.error().Message().starts_with(c.want)) << bundle.error().Message();
  }
}

TEST(Texts, DisabledLanguagesAreLoadedButNotOffered) {
  auto bundle = Load(assets::FS::FromFiles({
      {"lang/languages.json", R"({"LANGUAGES":[{"code":"ru","name":"Русский","enabled":false,"unknown":1},
                                               {"Code":"en","Name":"English","Enabled":true,"fontHint":"latin"}]})"},
      {"lang/en.json", R"({"k":"English %[1]s"})"},
      {"lang/ru.json", R"({"k":"Русский %[1]s","only.ru":"Б"})"},
  }));
  ASSERT_TRUE(bundle) << bundle.error().Message();
  EXPECT_FALSE(bundle->Has("ru"));
  EXPECT_FALSE(bundle->Lang("ru"));
  EXPECT_EQ(bundle->Default().Code, "en");
  EXPECT_EQ(bundle->Lang("en")->FontHint, "latin");
  EXPECT_EQ(bundle->T("ru", "k", "x"), "Русский x");  // texts of a disabled language still resolve
  EXPECT_EQ(bundle->T("en", "only.ru"), "only.ru");

  auto none = Load(assets::FS::FromFiles({
      {"lang/languages.json", R"({"languages":[{"code":"en","name":"English","enabled":false}]})"},
      {"lang/en.json", R"({"k":"v"})"},
  }));
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->Languages().empty());
  EXPECT_EQ(none->Default().Code, "en");
  EXPECT_TRUE(none->Default().Enabled);
}

}  // namespace
}  // namespace vxo::i18n
