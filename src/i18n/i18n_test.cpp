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

  // The words of the system: Windows keeps the administrator hint, Linux speaks of the
  // folder's permissions and of a read-only disk.
  auto windows = Load(assets::Embedded(), "windows");
  auto onLinux = Load(assets::Embedded(), "linux");
  ASSERT_TRUE(windows && onLinux);
  EXPECT_EQ(windows->T("en", "hint.runAsAdmin"),
            "Try running the launcher as administrator, or move the game outside Program Files.");
  EXPECT_EQ(windows->T("en", "hint.readOnlyDisk"), windows->T("en", "hint.runAsAdmin"));
  EXPECT_EQ(onLinux->T("en", "hint.runAsAdmin"),
            "The folder cannot be written: check its permissions, or move the game to a folder you own.");
  EXPECT_EQ(onLinux->T("ru", "hint.readOnlyDisk"),
            "Диск доступен только для чтения: сделайте его доступным для записи или переместите игру в папку на другом "
            "диске.");

  auto langs = bundle->Languages();
  ASSERT_EQ(langs.size(), 2u);
  EXPECT_EQ(langs[0].Code, "en");
  EXPECT_EQ(langs[0].Name, "English");
  EXPECT_EQ(langs[1].Name, "Русский");
  EXPECT_TRUE(bundle->Has("ru"));
  EXPECT_EQ(bundle->Default().Code, "en");
}

// The compiled-in files: every key and every system form of English is in every language,
// with the same placeholders, and the texts read differently, on each system.
TEST(Texts, EveryLanguageHasTheEnglishKeysWithTheSamePlaceholders) {
  const auto& fs = assets::Embedded();
  auto keysOf = [&](const std::string& file) {
    std::string text(fs.ReadFile(file).value());
    std::regex keyRe("\"([a-zA-Z.]+(@[a-z]+)?)\":");
    std::set<std::string> keys;
    for (std::sregex_iterator it(text.begin(), text.end(), keyRe), end; it != end; ++it) keys.insert((*it)[1]);
    return keys;
  };
  // Plain keys and system forms apart: a form is another text of its key, not a key.
  std::set<std::string> keys, forms;
  for (const std::string& k : keysOf("lang/en.json")) (k.find('@') == std::string::npos ? keys : forms).insert(k);
  EXPECT_EQ(keys.size(), 104u);  // the tooltips, the Quick Login hints and the copy button among them
  EXPECT_EQ(forms, (std::set<std::string>{"hint.runAsAdmin@linux", "hint.readOnlyDisk@linux"}));
  for (const std::string& form : forms) {
    EXPECT_TRUE(keys.contains(form.substr(0, form.find('@')))) << form << " has no plain form for other systems";
  }
  // Russian is read through the bundle (a key it lacks would show the English text), but
  // a system form it lacked would show its plain form: so its forms are compared here.
  std::set<std::string> ruForms;
  for (const std::string& k : keysOf("lang/ru.json")) {
    if (k.find('@') != std::string::npos) ruForms.insert(k);
  }
  EXPECT_EQ(ruForms, forms);

  std::regex placeholder("%\\[\\d\\][sd]");
  auto placeholders = [&](const std::string& text) {
    std::multiset<std::string> out;
    for (std::sregex_iterator it(text.begin(), text.end(), placeholder), end; it != end; ++it) out.insert(it->str());
    return out;
  };
  for (std::string_view system : {"linux", "windows"}) {
    SCOPED_TRACE(system);
    auto bundle = Load(fs, system);
    ASSERT_TRUE(bundle) << bundle.error().Message();
    for (const auto& key : keys) {
      std::string enText = bundle->T("en", key), ruText = bundle->T("ru", key);
      EXPECT_NE(enText, ruText) << key;
      EXPECT_EQ(placeholders(enText), placeholders(ruText)) << key;
    }
  }
}

// Which form of a key a bundle shows: its system's before the plain one, within the
// player's language first, then in English; a key without a plain form is itself
// elsewhere.
TEST(Texts, SystemFormsWinOnTheirSystem) {
  const auto files = assets::FS::FromFiles({
      {"lang/languages.json", R"({"languages":[{"code":"en","name":"English","enabled":true},
                                               {"code":"ru","name":"Русский","enabled":true}]})"},
      {"lang/en.json", R"({"k":"K %[1]s","k@linux":"K linux %[1]s","k@macos":"K mac %[1]s",
                           "both":"B","both@linux":"B linux","only@linux":"O linux"})"},
      {"lang/ru.json", R"({"k":"К %[1]s","k@linux":"К linux %[1]s","both":"Б"})"},
  });
  struct Case {
    std::string_view system, lang, key, want;
  };
  const Case cases[] = {
      {"linux", "en", "k", "K linux %[1]s"},
      {"windows", "en", "k", "K %[1]s"},
      {"linux", "ru", "k", "К linux %[1]s"},
      {"windows", "ru", "k", "К %[1]s"},
      {"linux", "de", "k", "K linux %[1]s"},  // not loaded: English, in the system's form
      {"windows", "de", "k", "K %[1]s"},
      {"macos", "en", "k", "K mac %[1]s"},
      {"linux", "ru", "both", "Б"},        // the player's language before English's form
      {"linux", "ru", "only", "O linux"},  // Russian has none: English's form
      {"windows", "en", "only", "only"},   // no plain form: the key itself
      {"linux", "en", "k@linux", "k@linux"},  // a form is not a key of its own
  };
  for (const Case& c : cases) {
    auto bundle = Load(files, c.system);
    ASSERT_TRUE(bundle) << bundle.error().Message();
    EXPECT_EQ(bundle->T(c.lang, c.key), c.want) << c.system << " " << c.lang << " " << c.key;
  }
  auto onLinux = Load(files, "linux");
  ASSERT_TRUE(onLinux);
  EXPECT_EQ(onLinux->T("en", "k", "x"), "K linux x");  // a form is formatted as its key would be
  // The build's own system is the default.
  auto built = Load(files);
  ASSERT_TRUE(built);
  EXPECT_EQ(built->T("en", "both"), kSystem == "linux" ? "B linux" : "B");
}

// Each case is a file tree with one defect and the start of the message it must produce. Russian
// is disabled in the shared registry, so the cases about its file also show that disabled
// languages are read.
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
    // Only the beginning is compared, because the malformed registry case ends in the JSON
    // parser's own wording.
    EXPECT_TRUE(bundle.error().Message().starts_with(c.want)) << bundle.error().Message();
  }
}

// The registry here also mixes the letter case of its member names and holds an unknown member,
// and both must be accepted.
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
  // Fallback runs only towards English: a key that exists just in Russian comes back as the key
  // itself.
  EXPECT_EQ(bundle->T("en", "only.ru"), "only.ru");

  auto none = Load(assets::FS::FromFiles({
      {"lang/languages.json", R"({"languages":[{"code":"en","name":"English","enabled":false}]})"},
      {"lang/en.json", R"({"k":"v"})"},
  }));
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->Languages().empty());
  EXPECT_EQ(none->Default().Code, "en");
  // The registry entry is disabled, so a true flag shows that this is the built-in English entry
  // and not the loaded one.
  EXPECT_TRUE(none->Default().Enabled);
}

}  // namespace
}  // namespace vxo::i18n
