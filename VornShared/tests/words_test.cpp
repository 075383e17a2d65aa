/*
 * Checks how finished English sentences and format keys become shown text, and how the language
 * for that is picked and stored. WordTable works backwards from a finished sentence: it finds a
 * template that fits, captures the pieces and places them in the translation. L starts from the
 * key and its arguments and looks the key up in the main bundle, which tests replace through
 * shared state and the fixture resets afterwards. The language choice itself lives in JSON files
 * of a temporary defaults folder, where an app domain stands in front of the global one.
 */
#include "vornshared/words/words.h"

#include "language_bundle.h"
#include "temp_folder.h"
#include "vornshared/runtime/bundle.h"
#include "vornshared/words/app_language.h"
#include "vornshared/words/localized.h"
#include "main_bundle.h"

#include <gtest/gtest.h>

using namespace VornShared;
using VornSharedTest::TempFolder;

namespace {

// Several keys overlap on purpose, so the results show which template was tried first. "%@%@" has
// no fixed text and would fit almost anything; its translation "never" must not turn up in a
// result.
WordTable french() {
  return WordTable({
      {"That agent isn't running any more.", "Cet agent ne tourne plus."},
      {"%@ isn't working.", "%@ ne travaille pas."},
      {"Stopped %@.", "Arrêté : %@."},
      {"Nothing was sent.", "Rien n'a été envoyé."},
      {"%@ said: %@", "%@ a dit : %@"},
      {"%@ said: %@ then %@", "%@ a dit : %@ puis %@"},
      {"Done: %@", "Fait : %@"},
      {"%@ moved to %@ at %@", "%@ déplacé vers %@ à %@"},
      {"%@ stuck", "%@ bloqué"},
      {"%@ · %@ files", "%@ · %@ fichiers"},
      {"Loop %@", "Boucle %@"},
      {"%@%@", "never"},
      {"Café %@", "Le café %@"},
  });
}

}  // namespace

TEST(CoreWordsTable, Translates) {
  WordTable table = french();
  // Fixed text is what remains without the placeholders: " said: " and " then " make 13 characters
  // against 7 for the shorter template. In "Done: w2 isn't working." the 15 characters of " isn't
  // working." beat the 6 of "Done: ", and the capture "Done: w2" is placed as it stands. "Stopped
  // w2 isn't working.." ends in two dots, so the longer template does not fit the whole, only the
  // piece captured by "Stopped %@.".
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      // exact texts win over templates that match too
      {"That agent isn't running any more.", "Cet agent ne tourne plus."},
      {"w1 isn't working.", "w1 ne travaille pas."},
      // the template with more fixed text is tried first
      {"w1 said: yes then no", "w1 a dit : yes puis no"},
      {"w1 said: yes", "w1 a dit : yes"},
      // a captured sentence is translated before it is placed
      {"Done: Nothing was sent.", "Fait : Rien n'a été envoyé."},
      {"Stopped w2 isn't working..", "Arrêté : w2 ne travaille pas.."},
      // ... but a template with more fixed text is tried before the one around it
      {"Done: w2 isn't working.", "Done: w2 ne travaille pas."},
      {"Done: something", "Fait : something"},
      {"Done: Unknown thing.", "Fait : Unknown thing."},
      // an inner part ends its capture at its first occurrence
      {"a moved to b moved to c at 5", "a déplacé vers b moved to c à 5"},
      // every capture must hold something
      {" stuck", " stuck"},
      {"stuck", "stuck"},
      {"Done: ", "Done: "},
      // canonically equivalent texts are the same text
      {"Cafe\xCC\x81 noir", "Le café noir"},
      // a placeholder must not end inside a character
      {"w1 said: ok", "w1 a dit : ok"},
      {"unknown", "unknown"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(table.say(c.text), c.want) << c.text;
}

TEST(CoreWordsTable, MatchesWholeCharactersOnly) {
  // "e" followed by a combining accent is one character: "e" alone is no prefix of it.
  WordTable table(std::map<std::string, std::string, std::less<>>{{"e%@", "E%@"}, {"%@s", "%@S"}});
  // The accented text comes back unchanged, byte for byte, while in "ete" the first letter stands
  // alone and "te" is captured.
  EXPECT_EQ(table.say("e\xCC\x81t\xC3\xA9"), "e\xCC\x81t\xC3\xA9");
  EXPECT_EQ(table.say("ete"), "Ete");
}

TEST(CoreWordsTable, OrdersTemplatesByFixedTextThenText) {
  // The fixed text counts 5 characters for "x %@ yy" and 3 for each of the next two, whose tie
  // goes to the text that sorts later. A bare "%@" has none and is left out. The translations are
  // digits so that shape shows which entry landed where.
  WordTable table({{"%@ b %@", "1"}, {"%@ a %@", "2"}, {"x %@ yy", "3"}, {"%@", "dropped"}});
  // Must be an ASSERT: the lines below index up to 2 and would read past the end of a shorter
  // list.
  ASSERT_EQ(table.patterns().size(), 3u);
  EXPECT_EQ(table.patterns()[0].shape, "3");
  EXPECT_EQ(table.patterns()[1].shape, "1");  // " b " sorts after " a "
  EXPECT_EQ(table.patterns()[2].shape, "2");
  EXPECT_EQ(table.say("q a r"), "2");
}

TEST(CoreWordsTable, RecursionStopsAtItsDepth) {
  // Every level captures a shorter sentence; past the limit pieces stay as they are.
  WordTable table(std::map<std::string, std::string, std::less<>>{{"(%@", "[%@]"}});
  // Twenty levels are more than the limit allows. The checks don't pin the exact depth; they only
  // ask for a run of replaced brackets outside and an untouched "(x." at the core.
  std::string deep = std::string(20, '(') + "x.";
  std::string got = table.say(deep);
  EXPECT_TRUE(got.starts_with("[[[[[[[[[")) << got;
  EXPECT_NE(got.find("(x."), std::string::npos) << got;
}

TEST(CoreWordsTable, LoadsTheShownLanguagesTable) {
  TempFolder folder;
  folder.write("fr.lproj/Core.json", R"({"Nothing was sent.": "Rien n'a été envoyé."})");
  // A number in place of a text gives no translation, and neither does a language without a file,
  // as with "en" and "it" below; the sentence then stays as it is.
  folder.write("de.lproj/Core.json", R"({"Nothing was sent.": 5})");
  Bundle bundle(folder.path(), {});
  EXPECT_EQ(WordTable::loaded(bundle, "fr").say("Nothing was sent."), "Rien n'a été envoyé.");
  EXPECT_EQ(WordTable::loaded(bundle, "en").say("Nothing was sent."), "Nothing was sent.");
  EXPECT_EQ(WordTable::loaded(bundle, "de").say("Nothing was sent."), "Nothing was sent.");
  EXPECT_EQ(WordTable::loaded(bundle, "it").say("Nothing was sent."), "Nothing was sent.");
}

TEST(CoreFormatted, FillsPiecesInOrder) {
  // Arguments are used up by position, whatever type the placeholder names: %d receives "c", %%
  // becomes a plain percent sign without using one, and the last %@ finds nothing left and becomes
  // empty. Sequences that are not known placeholders, such as %x, stay as written.
  std::vector<FormatArg> args{"a", 42, "c"};
  EXPECT_EQ(formatted("%@ has %lld, %d%% of %@", args), "a has 42, c% of ");
  EXPECT_EQ(formatted("100% sure %x", {}), "100% sure %x");
}

// Gives each test its own folder and lets it swap the main bundle. TearDown runs before the folder
// member is destroyed, so the replaced bundle is withdrawn while its folder object still exists,
// and later tests don't inherit it.
struct AppLanguageTest : ::testing::Test {
  TempFolder folder;
  void TearDown() override { VornSharedTest::MainBundle::use(nullptr); }
  // Each call installs a new bundle on the same folder, so a test can change the preferred
  // languages halfway through.
  void show(std::vector<std::string> preferred) {
    VornSharedTest::MainBundle::use(std::make_shared<Bundle>(folder.path(), std::move(preferred)));
  }
};

TEST_F(AppLanguageTest, ShowsFrenchOnlyWhenTheBundleHasIt) {
  // The first preferred language that has a table wins, and the region is ignored: "de" is passed
  // over for "fr", but "en-GB" ahead of "fr" gives English. With no match, or an empty list,
  // English is the fallback.
  struct Case {
    std::vector<std::string> preferred;
    const char* showing;
  } cases[] = {
      {{"fr-CH"}, "fr"}, {{"de", "fr"}, "fr"}, {{"en-GB", "fr"}, "en"}, {{}, "en"}, {{"de"}, "en"},
  };
  folder.write("fr.lproj/Localizable.json", "{}");
  folder.write("en.lproj/Localizable.json", "{}");
  for (const auto& c : cases) {
    show(c.preferred);
    EXPECT_EQ(AppLanguage::showing(), c.showing) << (c.preferred.empty() ? "" : c.preferred[0]);
  }
  // Nothing is written to this folder, so even a sole wish for French ends in English.
  TempFolder englishOnly;
  VornSharedTest::MainBundle::use(std::make_shared<Bundle>(englishOnly.path(), std::vector<std::string>{"fr"}));
  EXPECT_EQ(AppLanguage::showing(), "en");
}

TEST_F(AppLanguageTest, LooksUpTheLibrarysOwnTexts) {
  folder.write("fr.lproj/Localizable.json", R"({"Same as the system": "Comme le système",
      "Keychain error %d: %@": "Erreur du trousseau %d : %@"})");
  show({"fr"});
  EXPECT_EQ(AppLanguage(AppLanguage::system).name(), "Comme le système");
  // The table has no entry for this name; a language is shown under its own name.
  EXPECT_EQ(AppLanguage(AppLanguage::french).name(), "Français");
  EXPECT_EQ(L("Keychain error %d: %@", {-25300, "absent"}), "Erreur du trousseau -25300 : absent");
  EXPECT_EQ(L("Not in the table %@", {"x"}), "Not in the table x");
  // The folder holds no English table, so the key itself serves as the English text.
  show({"en"});
  EXPECT_EQ(AppLanguage(AppLanguage::system).name(), "Same as the system");
}

TEST(LocalizedTest, UsesATranslationOnlyWithTheKeysPlaceholdersInOrder) {
  // A translation counts only if its placeholders have the same kinds in the same order as the
  // key's; otherwise the key is filled instead. That keeps an argument from landing in a place
  // meant for another one.
  struct Case {
    const char* key;
    const char* translation;
    std::vector<FormatArg> args;
    const char* shown;
  } cases[] = {
      {"%@ needs you", "%@ a besoin de toi", {"Codex"}, "Codex a besoin de toi"},
      {"%@ needs you", "%@ a besoin de %@", {"Codex"}, "Codex needs you"},             // a stray %@
      {"%@ needs you", "a besoin de toi", {"Codex"}, "Codex needs you"},               // one missing
      {"%lld agents need you", "%@ agents", {3}, "3 agents need you"},                 // a number read as a text
      {"Keychain error %d: %@", "%@ : erreur %d", {-1, "x"}, "Keychain error -1: x"},  // out of order
      {"%lld%% done", "%lld %% fait", {40}, "40 % fait"},  // a percent sign is no placeholder
      {"Plain", "Simple", {}, "Simple"},
      {"Plain", "Simple %@", {}, "Plain"},
  };
  for (const auto& c : cases) {
    auto bundle = VornSharedTest::LanguageBundle::french({{c.key, c.translation}});
    std::string shown;
    // The default branch passes exactly two arguments, so a row with three would silently lose its
    // last; add a branch before adding such a row.
    switch (c.args.size()) {
      case 0:
        shown = L(c.key);
        break;
      case 1:
        shown = L(c.key, {c.args[0]});
        break;
      default:
        shown = L(c.key, {c.args[0], c.args[1]});
        break;
    }
    EXPECT_EQ(shown, c.shown) << c.translation;
  }
}

TEST_F(AppLanguageTest, RawValues) {
  EXPECT_EQ(AppLanguage::fromRawValue("fr"), AppLanguage::french);
  EXPECT_EQ(AppLanguage::fromRawValue("system"), AppLanguage::system);
  // Raw values are matched exactly, including case.
  EXPECT_FALSE(AppLanguage::fromRawValue("french"));
  EXPECT_FALSE(AppLanguage::fromRawValue("FR"));
  std::vector<std::string> ids;
  for (AppLanguage each : AppLanguage::allCases()) ids.emplace_back(each.id());
  // This also fixes the order of allCases, not just its contents.
  EXPECT_EQ(ids, (std::vector<std::string>{"system", "fr", "en"}));
}

TEST_F(AppLanguageTest, ChosenReadsOnlyTheNamedDomain) {
  // Only the first entry of the list decides: "de" before "fr" means system, although the shown
  // language would skip to French. A missing file, broken JSON, a value that is no list or an
  // entry that is no text also mean system.
  struct Case {
    const char* stored;  // the domain file, or nullptr for none
    AppLanguage want;
  } cases[] = {
      {R"({"AppleLanguages": ["fr-CA", "en"]})", AppLanguage::french},
      {R"({"AppleLanguages": ["en-GB"]})", AppLanguage::english},
      {R"({"AppleLanguages": ["de", "fr"]})", AppLanguage::system},
      {R"({"AppleLanguages": []})", AppLanguage::system},
      {R"({"AppleLanguages": "fr"})", AppLanguage::system},
      {R"({"AppleLanguages": [3]})", AppLanguage::system},
      {"not json", AppLanguage::system},
      {nullptr, AppLanguage::system},
  };
  // The global domain says French; it is never consulted.
  folder.write("defaults/NSGlobalDomain.json", R"({"AppleLanguages": ["fr"]})");
  UserDefaults defaults(folder.path() + "/defaults", "app.vorn");
  for (const auto& c : cases) {
    // Clears the previous row's file, without which the nullptr row would read old contents. On
    // the first round there is nothing to remove, which is not an error. The one defaults object
    // has to notice each change on disk.
    std::filesystem::remove(folder.path() + "/defaults/app.vorn.json");
    if (c.stored) folder.write("defaults/app.vorn.json", c.stored);
    EXPECT_EQ(AppLanguage::chosen(defaults, "app.vorn"), c.want) << (c.stored ? c.stored : "none");
  }
  // Without a domain name the answer is system, even with French in the global file.
  EXPECT_EQ(AppLanguage::chosen(defaults, std::nullopt), AppLanguage::system);
}

TEST_F(AppLanguageTest, ChooseStoresTheListOrRemovesIt) {
  UserDefaults defaults(folder.path() + "/defaults", "app.vorn");
  // An unrelated key, there to show that going back to system removes only the language list.
  ASSERT_TRUE(defaults.set("other", 1));
  ASSERT_TRUE(AppLanguage::choose(AppLanguage::french, defaults));
  EXPECT_EQ(defaults.object("AppleLanguages"), nlohmann::json::array({"fr"}));
  EXPECT_EQ(preferredLanguages(defaults), std::vector<std::string>{"fr"});
  ASSERT_TRUE(AppLanguage::choose(AppLanguage::english, defaults));
  EXPECT_EQ(AppLanguage::chosen(defaults, "app.vorn"), AppLanguage::english);
  ASSERT_TRUE(AppLanguage::choose(AppLanguage::system, defaults));
  // Following the system is stored as the absence of the key, not as a value, which lets the
  // global list apply again.
  EXPECT_EQ(defaults.object("AppleLanguages"), std::nullopt);
  EXPECT_EQ(defaults.object("other"), 1);
  // Reads the file itself, to show that the removal reached the disk and not just the object.
  EXPECT_EQ(nlohmann::json::parse(folder.read("defaults/app.vorn.json")), (nlohmann::json{{"other", 1}}));
}

TEST_F(AppLanguageTest, PreferredLanguagesFallBackToTheGlobalDomain) {
  // The object is made before either file exists, so the lists written below must be picked up by
  // later calls.
  UserDefaults defaults(folder.path(), "app.vorn");
  EXPECT_TRUE(preferredLanguages(defaults).empty());
  folder.write("NSGlobalDomain.json", R"({"AppleLanguages": ["fr-FR", "en"]})");
  EXPECT_EQ(preferredLanguages(defaults), (std::vector<std::string>{"fr-FR", "en"}));
  folder.write("app.vorn.json", R"({"AppleLanguages": ["en"]})");
  // The app's list replaces the global one entirely; the two are not merged, so "fr-FR" is gone.
  EXPECT_EQ(preferredLanguages(defaults), std::vector<std::string>{"en"});
}
