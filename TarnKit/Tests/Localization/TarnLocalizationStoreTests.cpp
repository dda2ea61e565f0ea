/*
 * Checks how a text is looked up: custom overrides first, then the language's packs merged from
 * several folders, then the parent language, and finally the English text itself. Tests write pack
 * files into temporary folders, ask a store to resolve a text and compare the result. A store
 * caches what it has read, so a test that changes files after a lookup must reload or register a
 * folder before the change shows. The fixture also redirects the main bundle and resets the shared
 * store, because tarnText and the bundled packs go through that process-wide state.
 */
#include "TarnKit/Localization/TarnLocalizationStore.hpp"
#include "TarnKit/Localization/TarnText.hpp"

#include "Platform/Compression/Lzfse.hpp"
#include "Platform/Foundation/Bundle.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "Platform/Json/Json.hpp"
#include "TestSupport/TestEnvironment.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using tarnkit::TarnLanguage;
using tarnkit::TarnLocalizationStore;
using testsupport::writeText;

// One fixture, pack-small.json.lzfse, serves three tests: one reads it whole, and the other two
// cut it short to get a damaged stream.
const fs::path kLzfseFixtures = LZFSE_FIXTURES;

// Binary mode keeps the compressed bytes unchanged. A file that cannot be opened gives an empty
// string instead of an error.
std::string readBinary(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void writeBinary(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  // The temporary stream is flushed and closed at the end of this statement, so a store can read
  // the complete file on the next line.
  std::ofstream(path, std::ios::binary) << bytes;
}

// A valid LZFSE stream that stores `bytes` in one uncompressed block.
std::string storedLzfse(const std::string& bytes) {
  // The block length is written as four bytes, lowest first. For 300 bytes, which is 0x012C, they
  // are 2C 01 00 00.
  std::string size(4, '\0');
  for (int i = 0; i < 4; ++i) size[i] = static_cast<char>(bytes.size() >> (8 * i));
  return "bvx-" + size + bytes + "bvx$";
}

// The code is "xx" whatever language the pack is written for, so a test that finds its texts also
// shows that the file name decides the language.
std::string packJson(const platform::Json& strings, const platform::Json& templates = platform::Json::object()) {
  return platform::writeJson(platform::Json{{"code", "xx"}, {"strings", strings}, {"templates", templates}});
}

// A private home (so the shared suite and custom folders are temporary) and a
// main bundle whose resources folder is a temporary one too.
class TarnLocalizationStoreTest : public ::testing::Test {
 protected:
  // Saves the bundle's state before replacing it, and empties the shared store only afterwards, so
  // that its next lookup reads from the redirected folders and not from catalogs cached by an
  // earlier test.
  void SetUp() override {
    const platform::Bundle& main = platform::Bundle::main();
    savedInfo_ = main.info();
    savedResources_ = main.resourcesFolder();
    platform::Bundle::overrideMain(savedInfo_, bundleResources());
    TarnLocalizationStore::shared().clearCustomPack();
    TarnLocalizationStore::shared().reloadCatalogs();
  }
  // Runs before the fixture's members are destroyed, so the bundle no longer points into the
  // temporary home when that goes away. The shared store is emptied last, so no text from this
  // test stays cached.
  void TearDown() override {
    platform::Bundle::overrideMain(savedInfo_, savedResources_);
    TarnLocalizationStore::shared().clearCustomPack();
    TarnLocalizationStore::shared().reloadCatalogs();
  }

  fs::path bundleResources() const { return home_.home() / "bundle" / "Resources"; }
  // The kit's own packs where a program's resources hold them.
  void bundleKitPacks() {
    // The parent folders do not exist yet, and fs::copy would create only the last level. Without
    // further options it copies the files directly inside the source and throws if a target file
    // already exists, so call this once per test.
    fs::create_directories(bundleFolder());
    fs::copy(fs::path(ZIVUZOVE_SOURCE_ROOT) / "TarnKit" / "Resources" / "Localizations", bundleFolder());
    TarnLocalizationStore::shared().reloadCatalogs();
  }
  fs::path bundleFolder() const { return bundleResources() / "Localizations"; }
  fs::path sharedFolder() const { return TarnLocalizationStore::sharedSuiteLocalizationsDirectory(); }
  fs::path customFolder() const { return TarnLocalizationStore::customLanguagePacksDirectory(); }

  testsupport::IsolatedHome home_;
  // Stands for a folder that a program registers itself. Most stores in these tests are built with
  // it as their search directory.
  testsupport::TempDir extra_;
  // The real main bundle's info and resources folder, held only between SetUp and TearDown.
  platform::BundleInfo savedInfo_;
  std::optional<fs::path> savedResources_;
};

TEST_F(TarnLocalizationStoreTest, FoldersFollowTheirPriority) {
  EXPECT_EQ(sharedFolder(), home_.dataHome() / "Tarnhouse" / "Localizations");
  EXPECT_EQ(customFolder(), sharedFolder() / "Custom");

  const fs::path first = extra_ / "first", second = extra_ / "second";
  TarnLocalizationStore store({first});
  store.registerSearchDirectory(second);                // the latest registered goes in front
  store.registerSearchDirectory(first.string() + "/");  // already known: not added again
  // Registered folders come first, the newest in front, then the custom, bundled and shared ones.
  // The second registration of the first folder, spelled with a trailing slash, neither adds an
  // entry nor moves the old one.
  const std::vector<fs::path> expected = {second, first, customFolder(), bundleFolder(), sharedFolder()};
  EXPECT_EQ(store.candidateDirectories(), expected);

  // One key in every folder; removing the winner's file hands the key to the
  // next folder, and the last one's to English: the kit's own German pack in
  // the source tree is no folder of a program's.
  const std::string key = "Operation cancelled.";
  // Listed from highest to lowest priority, the same order as above, because the loop below
  // removes the current winner on each pass.
  const std::vector<std::pair<fs::path, std::string>> levels = {{second, "second"},
                                                                {first, "first"},
                                                                {customFolder(), "custom"},
                                                                {bundleFolder(), "bundle"},
                                                                {sharedFolder(), "shared"}};
  for (const auto& [folder, text] : levels) writeText(folder / "de.json", packJson({{key, text}}));
  for (const auto& [folder, text] : levels) {
    // Needed on every pass: the store would otherwise keep answering from the cached catalog after
    // the winning file is gone.
    store.reloadCatalogs();
    EXPECT_EQ(store.resolve(std::nullopt, key, "İşlem iptal edildi.", TarnLanguage::de), text);
    fs::remove(folder / "de.json");
  }
  store.reloadCatalogs();
  // A Turkish text is passed as well, yet German falls back to the English key, so the Turkish
  // text serves Turkish only.
  EXPECT_EQ(store.resolve(std::nullopt, key, "İşlem iptal edildi.", TarnLanguage::de), key);
}

TEST_F(TarnLocalizationStoreTest, JsonAndLzfseInOneFolderMergeWithJsonWinning) {
  // The compressed pack is a reference encoder's stream of a German pack with
  // "Settings", "Cancel" and a "Step {0} of {1}" template.
  fs::copy_file(kLzfseFixtures / "pack-small.json.lzfse", extra_ / "de.json.lzfse");
  writeText(extra_ / "de.json", packJson({{"Settings", "Einstellungen (json)"}, {"Only in json", "Nur json"}}));
  TarnLocalizationStore store({extra_.path()});
  // Passes an empty Turkish text, since it plays no part in a German lookup.
  auto text = [&](const std::string& en) { return store.resolve(std::nullopt, en, "", TarnLanguage::de); };
  EXPECT_EQ(text("Settings"), "Einstellungen (json)");
  EXPECT_EQ(text("Cancel"), "Abbrechen");
  EXPECT_EQ(text("Only in json"), "Nur json");
  // No pack holds this sentence. It matches the template "Step {0} of {1}" with 3 and 7, which are
  // then put into the German template.
  EXPECT_EQ(text("Step 3 of 7"), "Schritt 3 von 7");
  EXPECT_EQ(text("Größe"), "Größe ✓");

  // The same with a hand-made stored-block stream, both files holding one key.
  writeBinary(extra_ / "fr.json.lzfse", storedLzfse(packJson({{"A", "lzfse"}, {"B", "lzfse only"}})));
  // A flat map of texts without the "strings" wrapper, which merges with the full pack beside it
  // just as another pack would.
  writeText(extra_ / "fr.json", R"j({"A": "json"})j");
  EXPECT_EQ(store.resolve(std::nullopt, "A", "", TarnLanguage::fr), "json");
  EXPECT_EQ(store.resolve(std::nullopt, "B", "", TarnLanguage::fr), "lzfse only");
}

TEST_F(TarnLocalizationStoreTest, DamagedPacksAreSkippedSilently) {
  const std::string compressed = readBinary(kLzfseFixtures / "pack-small.json.lzfse");
  writeBinary(extra_ / "de.json.lzfse", compressed.substr(0, compressed.size() / 2));  // truncated
  writeText(extra_ / "de.json", packJson({{"Settings", "aus json"}}));
  writeText(extra_ / "fr.json", "{ not json");
  writeText(extra_ / "es.json", R"j({"A": 1})j");  // neither a pack nor a flat map of texts
  writeText(extra_ / "it.json", R"j(["A", "B"])j");
  fs::create_directories(extra_ / "nl.json");  // a folder where a file should be
  writeBinary(extra_ / "pl.json.lzfse", "bvx2 garbage");

  TarnLocalizationStore store({extra_.path()});
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  EXPECT_EQ(store.resolve(std::nullopt, "Settings", "", TarnLanguage::de), "aus json");
  // The damaged stream is dropped as a whole: no part of it is merged, and the intact JSON file
  // next to it still counts.
  EXPECT_EQ(store.resolve(std::nullopt, "Cancel", "", TarnLanguage::de), "Cancel");  // only in the cut stream
  for (TarnLanguage language :
       {TarnLanguage::fr, TarnLanguage::es, TarnLanguage::it, TarnLanguage::nl, TarnLanguage::pl}) {
    EXPECT_EQ(store.resolve(std::nullopt, "A", "", language), "A");
    // Falling back to "A" alone could also mean that the key was missing, so this checks that
    // nothing at all was taken from the file.
    EXPECT_TRUE(store.catalog(language).isEmpty());
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // Damaged packs pass without a word; the folder is no file at all and is named.
  EXPECT_EQ(
      testing::internal::GetCapturedStderr(),
      (extra_ / "nl.json").string() + ": cannot be read: not a regular file (a folder). Read as no translation\n");
}

TEST_F(TarnLocalizationStoreTest, RegionalLanguagesFallBackToTheirParent) {
  // The kit's own packs: Portuguese (Brazil) but no Portuguese (Portugal).
  bundleKitPacks();
  EXPECT_EQ(tarnkit::tarnText("Operation cancelled.", "İşlem iptal edildi.", std::nullopt, TarnLanguage::ptPT),
            "Operação cancelada.");
  // The number comes out of the sentence through a template, so templates follow the parent
  // language as plain texts do.
  EXPECT_EQ(tarnkit::tarnText("Step timed out after 2.5s.", "", std::nullopt, TarnLanguage::ptPT),
            "A etapa excedeu o tempo limite após 2.5 s.");

  TarnLocalizationStore store({extra_.path()});
  // Writing after the store is built works because catalogs are read at the first lookup for a
  // language, not in the constructor.
  writeText(extra_ / "zh-Hans.json", R"j({"Cancel": "取消", "Open": "打开"})j");
  writeText(extra_ / "zh-Hant.json", R"j({"Open": "打開"})j");
  writeText(extra_ / "pt-PT.json", R"j({"Operation cancelled.": "Operação cancelada (PT)."})j");
  EXPECT_EQ(store.resolve(std::nullopt, "Cancel", "", TarnLanguage::zhHant), "取消");
  EXPECT_EQ(store.resolve(std::nullopt, "Open", "", TarnLanguage::zhHant), "打開");
  EXPECT_EQ(store.resolve(std::nullopt, "Operation cancelled.", "", TarnLanguage::ptPT), "Operação cancelada (PT).");
  // The folder's pt-PT file lacks this text, so it comes from the bundled pt-BR pack. The fallback
  // works per text, even when the child has a pack of its own.
  EXPECT_EQ(store.resolve(std::nullopt, "Invalid target process ID.", "", TarnLanguage::ptPT),
            "ID de processo de destino inválido.");
  // No fallback for other languages, and none from a parent to its child.
  EXPECT_EQ(store.resolve(std::nullopt, "Open", "", TarnLanguage::ja), "Open");
  EXPECT_EQ(store.resolve(std::nullopt, "Operation cancelled.", "", TarnLanguage::ptBR), "Operação cancelada.");
}

TEST_F(TarnLocalizationStoreTest, EnglishAndTurkishNeverConsultPacks) {
  TarnLocalizationStore store({extra_.path()});
  writeText(extra_ / "tr.json", R"j({"Cancel": "pack", "cancel.key": "pack"})j");
  writeText(extra_ / "en.json", R"j({"Cancel": "pack"})j");
  // The Turkish text comes from the call, not from a pack, and wins although the pack holds both
  // the key and the English text.
  EXPECT_EQ(store.resolve("cancel.key", "Cancel", "İptal", TarnLanguage::tr), "İptal");
  // With an empty Turkish text the answer is the English one. The pack is still not consulted.
  EXPECT_EQ(store.resolve(std::nullopt, "Cancel", "", TarnLanguage::tr), "Cancel");
  EXPECT_EQ(store.resolve(std::nullopt, "Cancel", "İptal", TarnLanguage::en), "Cancel");
  EXPECT_EQ(store.resolve(std::nullopt, "Not in any pack", "", TarnLanguage::de), "Not in any pack");
}

TEST_F(TarnLocalizationStoreTest, PackReadingRules) {
  TarnLocalizationStore store({extra_ / "high", extra_ / "low"});
  // An empty text is not copied, so the lower folder's text stays in effect.
  writeText(extra_ / "high" / "de.json", packJson({{"Hello", ""}, {"Bye", "Tschüss (hoch)"}}));
  writeText(extra_ / "low" / "de.json", packJson({{"Hello", "Hallo (tief)"}, {"Bye", "Tschüss (tief)"}}));
  // A file that decodes as an empty pack is read again as a flat map.
  writeText(extra_ / "high" / "fr.json", R"j({"code": "fr", "Hello": "Bonjour"})j");
  // A pack key of another type fails the pack form; the flat form still works.
  writeText(extra_ / "high" / "es.json", R"j({"isRTL": "no", "Hello": "Hola"})j");
  // A pack with only templates is a pack.
  writeText(extra_ / "high" / "it.json", packJson(platform::Json::object(), {{"Hello {0}", "Ciao {0}"}}));
  // Keys win over English texts.
  writeText(extra_ / "high" / "nl.json", R"j({"greeting.key": "Hallo (sleutel)", "Hello": "Hallo"})j");

  // Folders are merged text by text: "Hello" comes from the lower folder while "Bye" comes from
  // the higher one.
  EXPECT_EQ(store.resolve(std::nullopt, "Hello", "", TarnLanguage::de), "Hallo (tief)");
  EXPECT_EQ(store.resolve(std::nullopt, "Bye", "", TarnLanguage::de), "Tschüss (hoch)");
  EXPECT_EQ(store.resolve(std::nullopt, "Hello", "", TarnLanguage::fr), "Bonjour");
  // In the flat form even a name like "code" is an ordinary text key, which shows that the file
  // was read that way.
  EXPECT_EQ(store.resolve(std::nullopt, "code", "", TarnLanguage::fr), "fr");
  EXPECT_EQ(store.resolve(std::nullopt, "Hello", "", TarnLanguage::es), "Hola");
  EXPECT_EQ(store.resolve(std::nullopt, "Hello Anna", "", TarnLanguage::it), "Ciao Anna");
  EXPECT_EQ(store.resolve("greeting.key", "Hello", "", TarnLanguage::nl), "Hallo (sleutel)");
  // An unknown key is no dead end: the lookup goes on with the English text.
  EXPECT_EQ(store.resolve("other.key", "Hello", "", TarnLanguage::nl), "Hallo");
  EXPECT_EQ(store.string("greeting.key", "Hello", "", TarnLanguage::nl), "Hallo (sleutel)");
}

TEST_F(TarnLocalizationStoreTest, CatalogsAreCachedUntilReloadOrRegistration) {
  TarnLocalizationStore store({extra_.path()});
  EXPECT_EQ(store.resolve(std::nullopt, "Late", "", TarnLanguage::sv), "Late");
  writeText(extra_ / "sv.json", R"j({"Late": "Sen"})j");
  EXPECT_EQ(store.resolve(std::nullopt, "Late", "", TarnLanguage::sv), "Late");  // the empty catalog is cached
  store.reloadCatalogs();
  EXPECT_EQ(store.resolve(std::nullopt, "Late", "", TarnLanguage::sv), "Sen");

  writeText(extra_ / "sv.json", R"j({"Late": "Sent"})j");
  EXPECT_EQ(store.resolve(std::nullopt, "Late", "", TarnLanguage::sv), "Sen");
  // Registering a folder again leaves the list alone but drops the cached catalogs, so the changed
  // file is read at the next lookup.
  store.registerSearchDirectory(extra_.path());  // known folder: the cache is still emptied
  EXPECT_EQ(store.resolve(std::nullopt, "Late", "", TarnLanguage::sv), "Sent");

  // Preloading fills the cache ahead of use.
  writeText(extra_ / "da.json", R"j({"Late": "Sen (da)"})j");
  store.preloadIfNeeded(TarnLanguage::da);
  // With the file gone, the text below can only come from the catalog that preloading cached.
  fs::remove(extra_ / "da.json");
  EXPECT_EQ(store.resolve(std::nullopt, "Late", "", TarnLanguage::da), "Sen (da)");
}

TEST_F(TarnLocalizationStoreTest, CustomOverridesWinForEveryLanguage) {
  TarnLocalizationStore store({extra_.path()});
  writeText(extra_ / "de.json", R"j({"Cancel": "Abbrechen"})j");
  const fs::path overrides = extra_ / "overrides.json";
  writeText(overrides, R"j({"Cancel": "Stop!", "cancel.key": "Stop (key)", "Open": ""})j");
  store.loadJSONPack(overrides);
  // English and Turkish are included because they ignore ordinary packs. Overrides apply before
  // that rule, by key as well as by English text.
  for (TarnLanguage language : {TarnLanguage::en, TarnLanguage::tr, TarnLanguage::de, TarnLanguage::ja}) {
    EXPECT_EQ(store.resolve(std::nullopt, "Cancel", "İptal", language), "Stop!");
    EXPECT_EQ(store.resolve("cancel.key", "Cancel", "İptal", language), "Stop (key)");
  }
  EXPECT_EQ(store.resolve(std::nullopt, "Open", "Aç", TarnLanguage::tr), "Aç");  // empty override ignored

  // A pack file gives its strings (not its templates), compressed or not.
  const fs::path packFile = extra_ / "overrides.json.LZFSE";
  writeBinary(packFile, storedLzfse(packJson({{"Open", "Auf!"}}, {{"Open {0}", "Auf {0}"}})));
  store.loadJSONPack(packFile);
  EXPECT_EQ(store.resolve(std::nullopt, "Open", "", TarnLanguage::en), "Auf!");
  EXPECT_EQ(store.resolve(std::nullopt, "Open it", "", TarnLanguage::en), "Open it");
  // Loading a second file replaces the earlier overrides instead of adding to them, so "Cancel" is
  // back to the German pack's text.
  EXPECT_EQ(store.resolve(std::nullopt, "Cancel", "", TarnLanguage::de), "Abbrechen");  // replaced as a whole

  store.clearCustomPack();
  EXPECT_EQ(store.resolve(std::nullopt, "Open", "", TarnLanguage::en), "Open");
}

TEST_F(TarnLocalizationStoreTest, FailedOverrideLoadsReportAndKeepThePreviousTexts) {
  TarnLocalizationStore store;
  writeText(extra_ / "good.json", R"j({"Cancel": "Stop!"})j");
  // Sets the override that each failed load below must leave in place.
  store.loadJSONPack(extra_ / "good.json");

  writeText(extra_ / "broken.json", "{ nope");
  writeText(extra_ / "wrong.json", R"j({"strings": ["not", "a", "map"]})j");
  const std::string compressed = readBinary(kLzfseFixtures / "pack-small.json.lzfse");
  writeBinary(extra_ / "cut.json.lzfse", compressed.substr(0, 100));

  // The error type tells the cause: a file system error for a missing path or a folder, a decode
  // error for bad JSON or a wrong shape, and an LZFSE error for a cut stream.
  EXPECT_THROW(store.loadJSONPack(extra_ / "missing.json"), fs::filesystem_error);
  EXPECT_THROW(store.loadJSONPack(extra_.path()), fs::filesystem_error);
  EXPECT_THROW(store.loadJSONPack(extra_ / "broken.json"), platform::JsonDecodeError);
  EXPECT_THROW(store.loadJSONPack(extra_ / "wrong.json"), platform::JsonDecodeError);
  EXPECT_THROW(store.loadJSONPack(extra_ / "cut.json.lzfse"), platform::LzfseError);
  EXPECT_EQ(store.resolve(std::nullopt, "Cancel", "", TarnLanguage::en), "Stop!");
}

TEST_F(TarnLocalizationStoreTest, TarnTextUsesTheCurrentLanguageAtEachCall) {
  // All four variables are set here so that the machine's own locale cannot leak in, which leaves
  // German as the only system language.
  testsupport::ScopedEnv language("LANGUAGE", std::nullopt), all("LC_ALL", std::nullopt),
      messages("LC_MESSAGES", std::nullopt), lang("LANG", "de_DE.UTF-8");
  bundleKitPacks();
  EXPECT_EQ(tarnkit::tarnText("Operation cancelled.", "İşlem iptal edildi."), "Vorgang abgebrochen.");
  EXPECT_EQ(tarnkit::tarnText("Step timed out after 3s.", "Adım 3sn sonunda zaman aşımına uğradı."),
            "Zeitüberschreitung des Schritts nach 3 s.");
  TarnLanguage::setCurrent(TarnLanguage::tr);
  EXPECT_EQ(tarnkit::tarnText("Operation cancelled.", "İşlem iptal edildi."), "İşlem iptal edildi.");
  // Goes past setCurrent on purpose: the next call must still see English, so tarnText cannot rely
  // on being told about a change.
  platform::UserDefaults::standard().set(std::string(TarnLanguage::defaultsKey), platform::Json("en"));
  EXPECT_EQ(tarnkit::tarnText("Operation cancelled.", "İşlem iptal edildi."), "Operation cancelled.");
  // A language passed in the call outranks the stored preference, which is still English at this
  // point.
  EXPECT_EQ(tarnkit::tarnText("Operation cancelled.", "İşlem iptal edildi.", std::nullopt, TarnLanguage::de),
            "Vorgang abgebrochen.");
}

TEST_F(TarnLocalizationStoreTest, ConcurrentResolutionWhileTheCacheIsEmptied) {
  TarnLocalizationStore store({extra_.path()});
  writeText(extra_ / "de.json", packJson({{"Hello", "Hallo"}}, {{"Hello {0}", "Hallo {0}"}}));
  std::vector<std::jthread> readers;
  // Threads count mismatches here and the test checks the total once at the end, after up to 2400
  // lookups.
  std::atomic<int> wrong = 0;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&] {
      for (int i = 0; i < 300; ++i) {
        // A reader that saw a catalog emptied or only half loaded would get the English "Hello"
        // back and be counted.
        if (store.resolve(std::nullopt, "Hello", "", TarnLanguage::de) != "Hallo") ++wrong;
        if (store.resolve(std::nullopt, "Hello Ana", "", TarnLanguage::de) != "Hallo Ana") ++wrong;
      }
    });
  }
  for (int i = 0; i < 50; ++i) {
    store.reloadCatalogs();
    // The folder is already known, so the search list does not grow. Each round simply empties the
    // cache in a second way.
    store.registerSearchDirectory(extra_.path());
  }
  // Destroying the jthreads joins them, so the count is final before it is read. It must happen
  // here: the counter is declared after the vector and would otherwise be destroyed while threads
  // still use it.
  readers.clear();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
