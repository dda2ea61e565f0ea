/*
 * Pins the list of app identities, their two lookups, their JSON and hash, and how the running app
 * finds its own identity. fromRawValue accepts exact raw values, and JSON decoding is just as
 * strict, while resolve also takes bundle identifiers, loosely written names and aliases. current
 * feeds the main bundle's identifier and name to resolve, then falls back to the process name. As
 * the main bundle is shared by the whole process, tests replace it only within a scope.
 */
#include "TarnKit/Design/Emblems/TarnAppIdentity.hpp"

#include "Platform/Foundation/Bundle.hpp"
#include "Platform/Json/Json.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace tarnkit {
namespace {

TEST(TarnAppIdentity, CasesInDeclarationOrderWithLowerCaseRawValues) {
  const auto& cases = TarnAppIdentity::allCases();
  ASSERT_EQ(cases.size(), 76u);
  EXPECT_EQ(cases.front(), TarnAppIdentity::tarnDesk);
  EXPECT_EQ(cases.back(), TarnAppIdentity::tarnShield);
  // These pairs mark where one drawing family ends and the next begins: the emblem drawing tests
  // use 0 to 26, 27 to 42 and 43 to 75, so a case inserted among them shifts those ranges.
  EXPECT_EQ(cases[26], TarnAppIdentity::tarnFinder);
  EXPECT_EQ(cases[27], TarnAppIdentity::tarnView);
  EXPECT_EQ(cases[42], TarnAppIdentity::tarnPhoto);
  EXPECT_EQ(cases[43], TarnAppIdentity::tarnClean);

  std::set<std::string_view> seen;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string_view raw = cases[i].rawValue();
    EXPECT_EQ(cases[i].index(), i);
    EXPECT_EQ(cases[i].id(), raw);
    EXPECT_FALSE(raw.empty());
    for (char c : raw) EXPECT_TRUE(c >= 'a' && c <= 'z') << raw;
    EXPECT_TRUE(seen.insert(raw).second) << "duplicate " << raw;
    EXPECT_EQ(TarnAppIdentity::fromRawValue(raw), cases[i]);
    // resolve accepts these as aliases; as raw values they would make an alias and a case collide.
    for (std::string_view alias : {"tarnbrowser", "morvexglass", "morvexsight", "quilldeck", "tarnnote"}) {
      EXPECT_NE(raw, alias);
    }
  }
  EXPECT_EQ(TarnAppIdentity(TarnAppIdentity::tarnSMART).rawValue(), "tarnsmart");
  EXPECT_EQ(TarnAppIdentity(TarnAppIdentity::tarnBrowser).rawValue(), "tarnagentbrowser");
  // Two names for one value, so both share the raw value "tarnagentbrowser".
  EXPECT_EQ(TarnAppIdentity::tarnBrowser, TarnAppIdentity::tarnAgentBrowser);
}

TEST(TarnAppIdentity, ResolvesBundleIdentifiersAndNames) {
  // The cases fit one rule: take the last non-empty piece between dots, lowercase it, drop spaces
  // and punctuation, then match raw values and aliases. "com.example.morvexsight" becomes
  // "morvexsight", an alias of morVex; "TarnDesk.app" becomes "app" and matches nothing.
  const struct {
    std::string_view name;
    std::optional<TarnAppIdentity> expected;
  } cases[] = {
      {"x.y.TarnDesk", TarnAppIdentity::tarnDesk},
      {"com.tarnhouse.zivuzove", TarnAppIdentity::zivuZove},
      {"Tarn Desk", TarnAppIdentity::tarnDesk},
      {"tarn-desk", TarnAppIdentity::tarnDesk},
      {"TARN_DESK", TarnAppIdentity::tarnDesk},
      {" tarndesk", TarnAppIdentity::tarnDesk},
      {"TarnDesk", TarnAppIdentity::tarnDesk},
      {"TarnDesk.app", std::nullopt},
      {"Tarn Note", TarnAppIdentity::tarnNotePlus},
      {"TarnBrowser", TarnAppIdentity::tarnAgentBrowser},
      {"Quill-Deck", TarnAppIdentity::quillMesa},
      {"MorVex Glass", TarnAppIdentity::morVex},
      {"com.example.morvexsight", TarnAppIdentity::morVex},
      {"", std::nullopt},
      {".", std::nullopt},
      {"...", std::nullopt},
      {"a..tarnzip", TarnAppIdentity::tarnZip},
      {"tarnzip.", TarnAppIdentity::tarnZip},
      {"tarnfïnd", std::nullopt},  // letters beyond ASCII are kept, so no match
      {"TARN\u00A0SMART!", TarnAppIdentity::tarnSMART},
      {"Tarn Note Plus 2", std::nullopt},  // digits are kept
      {"Finder", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TarnAppIdentity::resolve(c.name), c.expected) << "'" << c.name << "'";
  }
}

TEST(TarnAppIdentity, RawValueLookupIsExact) {
  EXPECT_EQ(TarnAppIdentity::fromRawValue("TarnDesk"), std::nullopt);
  EXPECT_EQ(TarnAppIdentity::fromRawValue(" tarndesk"), std::nullopt);
  EXPECT_EQ(TarnAppIdentity::fromRawValue("tarnbrowser"), std::nullopt);
  EXPECT_EQ(TarnAppIdentity::fromRawValue("tarndesk"), TarnAppIdentity::tarnDesk);
}

TEST(TarnAppIdentity, JsonIsTheRawValueAndDecodingIsStrict) {
  EXPECT_EQ(TarnAppIdentity(TarnAppIdentity::tarnBrowser).toJSON(), platform::Json("tarnagentbrowser"));
  EXPECT_EQ(TarnAppIdentity::fromJSON(platform::Json("tarnagentbrowser")), TarnAppIdentity::tarnAgentBrowser);
  // An alias and a mixed-case name fail here although resolve takes both, and values of the wrong
  // type raise the same error.
  for (const platform::Json& bad : {platform::Json("tarnbrowser"), platform::Json("TarnDesk"), platform::Json(""),
                                    platform::Json(3), platform::Json(nullptr)}) {
    EXPECT_THROW(TarnAppIdentity::fromJSON(bad), platform::JsonDecodeError) << bad.dump();
  }
}

TEST(TarnAppIdentity, HashIsTheRawValuesHash) {
  const TarnAppIdentity tor = TarnAppIdentity::tarnTor;
  EXPECT_EQ(std::hash<TarnAppIdentity>{}(tor), std::hash<std::string_view>{}("tarntor"));
}

// Replaces the main bundle for one test and puts the original back.
class MainBundleOverride {
 public:
  explicit MainBundleOverride(platform::BundleInfo info)
      : saved_(platform::Bundle::main().info()), resources_(platform::Bundle::main().resourcesFolder()) {
    // The initialisers have already saved the real info by now. The resources folder is passed
    // along unchanged because overrideMain sets both.
    platform::Bundle::overrideMain(std::move(info), resources_);
  }
  ~MainBundleOverride() { platform::Bundle::overrideMain(saved_, resources_); }

 private:
  platform::BundleInfo saved_;
  std::optional<std::filesystem::path> resources_;
};

TEST(TarnAppIdentity, CurrentTriesIdentifierThenNameThenProcessName) {
  {
    // Identifier and name point to different apps, so the result shows that the identifier wins.
    MainBundleOverride bundle({.name = "Tarn Note", .identifier = "com.example.TarnDesk"});
    EXPECT_EQ(TarnAppIdentity::current(), TarnAppIdentity::tarnDesk);
  }
  {
    MainBundleOverride bundle({.name = "Tarn Note", .identifier = "com.example.unknown"});
    EXPECT_EQ(TarnAppIdentity::current(), TarnAppIdentity::tarnNotePlus);
  }
  {
    MainBundleOverride bundle({.name = "Tarn Note"});
    EXPECT_EQ(TarnAppIdentity::current(), TarnAppIdentity::tarnNotePlus);
  }
  {
    // Neither resolves: the process name decides, and the test program is no app.
    MainBundleOverride bundle({.name = "Someone Else", .identifier = "org.example.other"});
    // Checked first because current would return an app if the test program's own name resolved to
    // one.
    EXPECT_EQ(TarnAppIdentity::resolve(platform::processName()), std::nullopt);
    EXPECT_EQ(TarnAppIdentity::current(), std::nullopt);
  }
  // The stock bundle of this build is the workflow tool's.
  EXPECT_EQ(TarnAppIdentity::current(), TarnAppIdentity::zivuZove);
}

}  // namespace
}  // namespace tarnkit
