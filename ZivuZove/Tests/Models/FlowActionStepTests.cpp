#include "ZivuZoveCore/Models/FlowActionStep.hpp"
#include "ZivuZoveCore/Models/FlowConditionKind.hpp"

#include "ModelTestSupport.hpp"
#include "TestSupport/TestEnvironment.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zivuzove {
namespace {

using tarnkit::TarnLanguage;
using tarnkit::TarnSuiteApp;
using tarnkit::TarnSuiteCommandKind;
using testing::json;
using testing::kKeyCountMessage;
using testing::rejection;
using K = FlowActionKind;

class FlowActionStepTest : public ::testing::Test {
 protected:
  testsupport::IsolatedHome home;
};

TEST_F(FlowActionStepTest, MakeClampsTheTimeout) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<std::pair<double, double>> rows = {
      {0, 1}, {-5, 1}, {0.25, 1}, {30, 30}, {600, 600}, {601, 600}, {nan, 600}, {inf, 600}, {-inf, 1}, {1.5, 1.5},
  };
  for (const auto& [given, expected] : rows) {
    EXPECT_EQ(FlowActionStep::make({.kind = K::Delay{1}, .timeoutSeconds = given}).timeoutSeconds, expected) << given;
  }
}

TEST_F(FlowActionStepTest, MakeNamesUnnamedStepsInEnglish) {
  testsupport::ScopedEnv turkish("LANGUAGE", "tr");
  EXPECT_EQ(FlowActionStep::make({.kind = K::Delay{2.5}}).name, "Wait 2.5s");
  EXPECT_EQ(FlowActionStep::make({.name = "", .kind = K::Delay{2.5}}).name, "");
  EXPECT_EQ(FlowActionStep::make({.name = "Mine", .kind = K::FileMoveToTrash{}}).name, "Mine");
}

TEST_F(FlowActionStepTest, ReadingKeepsEveryValueAsWritten) {
  const std::string text = R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","name":"","isEnabled":false,
      "continueOnError":true,"timeoutSeconds":5000,"extra":1,"kind":{"delay":{"seconds":0.5}}})";
  const auto step = FlowActionStep::fromJSON(json(text));
  EXPECT_EQ(step.timeoutSeconds, 5000);
  EXPECT_EQ(step.name, "");
  EXPECT_FALSE(step.stepKey);
  EXPECT_FALSE(step.toJSON().contains("stepKey"));
  auto zero = json(text);
  zero["timeoutSeconds"] = 0;
  EXPECT_EQ(FlowActionStep::fromJSON(zero).timeoutSeconds, 0);
  auto noTimeout = json(text);
  noTimeout.erase("timeoutSeconds");
  EXPECT_THROW(FlowActionStep::fromJSON(noTimeout), platform::JsonDecodeError);
}

TEST_F(FlowActionStepTest, KindObjectsNeedExactlyOneCaseKey) {
  EXPECT_TRUE(rejection([] {
                K::fromJSON(json(R"({"delay":{"seconds":1},"fileMoveToTrash":{}})"));
              }).starts_with(kKeyCountMessage));
  EXPECT_TRUE(rejection([] { K::fromJSON(json(R"({"sleep":{"seconds":1}})")); }).starts_with(kKeyCountMessage));
  EXPECT_TRUE(K::fromJSON(json(R"({"delay":{"seconds":1},"label":"x"})")).as<K::Delay>());
  EXPECT_TRUE(K::fromJSON(json(R"({"fileMoveToTrash":{"anything":[1]}})")).as<K::FileMoveToTrash>());
  EXPECT_EQ(platform::writeJson(K(K::FileRevealInFinder{}).toJSON()), R"({"fileRevealInFinder":{}})");
  EXPECT_THROW(K::fromJSON(json(R"({"fileMoveToTrash":[]})")), platform::JsonDecodeError);
}

TEST_F(FlowActionStepTest, ParametersRejectUnknownRawValues) {
  const std::vector<std::string> rejected = {
      R"({"fileMove":{"destinationFolder":"/x","conflictPolicy":"replace"}})",
      R"({"httpWebhook":{"method":"get","urlTemplate":"","headers":{}}})",
      R"({"httpWebhook":{"method":"GET","urlTemplate":"","headers":{"a":1}}})",
      R"({"suiteIPC":{"targetApp":"tarnRAM","command":"ramSmartOffload","launchIfNeeded":true,"bringToFront":true}})",
      R"({"suiteIPC":{"targetApp":"TarnRAM","command":"RamSmartOffload","launchIfNeeded":true,"bringToFront":true}})",
      R"({"suiteIPC":{"targetApp":"TarnRAM","command":"ramSmartOffload","launchIfNeeded":true}})",
      R"({"shellScript":{"script":"ls","shellPath":"/bin/sh"}})",
  };
  for (const auto& text : rejected) EXPECT_THROW(K::fromJSON(json(text)), platform::JsonDecodeError) << text;

  const auto suite = K::fromJSON(json(
      R"({"suiteIPC":{"targetApp":"TarnRAM","command":"ramSmartOffload","launchIfNeeded":true,"bringToFront":false,"targetName":null}})"));
  EXPECT_FALSE(suite.as<K::SuiteIPC>()->targetName);
  EXPECT_EQ(
      platform::writeJson(suite.toJSON()),
      R"({"suiteIPC":{"bringToFront":false,"command":"ramSmartOffload","launchIfNeeded":true,"targetApp":"TarnRAM"}})");
}

TEST_F(FlowActionStepTest, DisplayTableOfTheKinds) {
  struct Row {
    K kind;
    FlowActionCategory category;
    std::string symbol, en, tr;
  };
  const K::SuiteIPC suite{.targetApp = TarnSuiteApp::tarnRAM, .command = TarnSuiteCommandKind::ramSmartOffload};
  const std::vector<Row> rows = {
      {K::FileMove{}, FlowActionCategory::file, "folder.badge.plus", "Move File", "Dosyayı Taşı"},
      {K::FileCopy{}, FlowActionCategory::file, "doc.on.doc.fill", "Copy File", "Dosyayı Kopyala"},
      {K::FileRename{}, FlowActionCategory::file, "pencil.and.outline", "Rename File", "Dosyayı Yeniden Adlandır"},
      {K::FileMoveToTrash{}, FlowActionCategory::file, "trash.fill", "Move to Trash", "Çöp Sepetine Taşı"},
      {K::FileCreateSubfolder{}, FlowActionCategory::file, "folder.fill.badge.plus", "Create Subfolder",
       "Alt Klasör Oluştur"},
      {K::FileSetFinderTag{}, FlowActionCategory::file, "tag.fill", "Set Finder Tag", "Finder Etiketi Ata"},
      {K::FileZipArchive{}, FlowActionCategory::file, "archivebox.fill", "Zip Archive", "ZIP Arşivi Oluştur"},
      {K::FileRevealInFinder{}, FlowActionCategory::file, "magnifyingglass", "Reveal in Finder", "Finder'da Göster"},
      {suite, FlowActionCategory::suiteIPC, std::string(tarnkit::symbolName(TarnSuiteApp::tarnRAM)),
       "TarnRAM · ramSmartOffload", "TarnRAM · ramSmartOffload"},
      {K::ShellScript{}, FlowActionCategory::shell, "terminal.fill", "Run Shell Script", "Kabuk Betiği Çalıştır"},
      {K::HttpWebhook{.method = FlowHTTPMethod::post}, FlowActionCategory::webhook, "network", "HTTP POST",
       "HTTP POST"},
      {K::LocalAI{}, FlowActionCategory::localAI, "sparkles", "Local AI Step", "Yerel AI Adımı"},
      {K::SendNotification{}, FlowActionCategory::system, "bell.badge.fill", "macOS Notification", "macOS Bildirimi"},
      {K::CopyToClipboard{}, FlowActionCategory::system, "clipboard.fill", "Copy to Clipboard", "Panoya Kopyala"},
      {K::OpenURLOrApp{}, FlowActionCategory::system, "arrow.up.forward.app.fill", "Open URL / App",
       "URL / Uygulama Aç"},
      {K::Delay{10}, FlowActionCategory::system, "hourglass", "Wait 10.0s", "10.0sn Bekle"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(row.kind.category(), row.category) << row.kind.caseName();
    EXPECT_EQ(row.kind.symbolName(), row.symbol) << row.kind.caseName();
    EXPECT_EQ(row.kind.defaultName(TarnLanguage::en), row.en);
    EXPECT_EQ(row.kind.defaultName(TarnLanguage::tr), row.tr);
  }
}

TEST_F(FlowActionStepTest, DetailSummaries) {
  const std::string body100(100, 'b');
  const std::string accented = "e\u0301";  // one character, two code points
  struct Row {
    K kind;
    std::string en, tr;
  };
  const std::vector<Row> rows = {
      {K::FileMove{"/out", FlowFileConflictPolicy::skip}, "→ /out", "→ /out"},
      {K::FileCopy{"/out", FlowFileConflictPolicy::skip}, "⧉ /out", "⧉ /out"},
      {K::FileRename{"{{file.stem}}-x"}, "→ {{file.stem}}-x", "→ {{file.stem}}-x"},
      {K::FileMoveToTrash{}, "Safely moves file to macOS Trash", "Dosyayı güvenle Çöp Sepetine taşır"},
      {K::FileCreateSubfolder{"/a/b"}, "mkdir -p /a/b", "mkdir -p /a/b"},
      {K::FileSetFinderTag{"Red", true}, "+Red", "+Red"},
      {K::FileSetFinderTag{"Red", false}, "=Red", "=Red"},
      {K::FileZipArchive{"/z.zip"}, "ditto → /z.zip", "ditto → /z.zip"},
      {K::FileRevealInFinder{}, "Select target item in Finder", "Hedef öğeyi Finder'da seçer"},
      {K::SuiteIPC{.targetApp = TarnSuiteApp::tarnDNS, .command = TarnSuiteCommandKind::dnsToggleShield},
       "TarnDNS → dnsToggleShield", "TarnDNS → dnsToggleShield"},
      {K::SuiteIPC{
           .targetApp = TarnSuiteApp::tarnKill, .command = TarnSuiteCommandKind::killAllFrozen, .targetName = ""},
       "TarnKill → killAllFrozen ()", "TarnKill → killAllFrozen ()"},
      {K::ShellScript{.script = "\n\n  echo hi\nls", .shellPath = "/usr/local/bin/bash"}, "bash:   echo hi",
       "bash:   echo hi"},
      {K::ShellScript{.script = "\n\n", .shellPath = "/bin/zsh"}, "zsh: \n\n", "zsh: \n\n"},
      {K::ShellScript{.script = std::string(70, 'x'), .shellPath = "/bin/zsh"}, "zsh: " + std::string(64, 'x'),
       "zsh: " + std::string(64, 'x')},
      {K::HttpWebhook{.method = FlowHTTPMethod::get, .urlTemplate = "https://x/{{uuid}}"}, "GET https://x/{{uuid}}",
       "GET https://x/{{uuid}}"},
      {K::LocalAI{.userPromptTemplate = "Sum"}, "Sum", "Sum"},
      {K::LocalAI{.userPromptTemplate = "Sum", .modelOverride = ""}, "[] Sum", "[] Sum"},
      {K::LocalAI{.userPromptTemplate = "Sum", .modelOverride = "llama3.2"}, "[llama3.2] Sum", "[llama3.2] Sum"},
      {K::SendNotification{"Done", body100}, "Done — " + std::string(48, 'b'), "Done — " + std::string(48, 'b')},
      {K::CopyToClipboard{std::string(63, 'c') + accented + "zz"}, std::string(63, 'c') + accented,
       std::string(63, 'c') + accented},
      {K::OpenURLOrApp{"Safari"}, "Safari", "Safari"},
      {K::Delay{2.25}, "2.2s", "2.2s"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(row.kind.detailSummary(TarnLanguage::en), row.en) << row.kind.caseName();
    EXPECT_EQ(row.kind.detailSummary(TarnLanguage::tr), row.tr) << row.kind.caseName();
  }
}

// GUI toolkits adopt the user's locale at start-up; a comma locale must not turn
// "Wait 2.5s" into "Wait 2,5s" in a host's step list.
TEST_F(FlowActionStepTest, DecimalsIgnoreTheProcessLocale) {
  std::vector<std::string> texts;
  {
    testsupport::CommaNumericLocale comma;
    if (!comma.active()) GTEST_SKIP() << "no comma locale can be built here";
    const K delay = K::Delay{2.5};
    texts = {delay.defaultName(TarnLanguage::en), delay.defaultName(TarnLanguage::tr),
             delay.detailSummary(TarnLanguage::en), FlowConditionKind::formatDays(1.5)};
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"Wait 2.5s", "2.5sn Bekle", "2.5s", "1.5"}));
}

TEST_F(FlowActionStepTest, EnumerationTitlesAndSymbols) {
  using P = FlowFileConflictPolicy;
  const std::vector<std::tuple<P, std::string, std::string, std::string>> policies = {
      {P::renameWithCounter, "renameWithCounter", "Auto-increment (-2, -3)", "Sayı Ekle (-2, -3)"},
      {P::overwrite, "overwrite", "Overwrite Existing", "Üzerine Yaz"},
      {P::skip, "skip", "Skip if Exists", "Varsa Atla"},
  };
  for (const auto& [policy, raw, en, tr] : policies) {
    EXPECT_EQ(platform::rawValue(policy), raw);
    EXPECT_EQ(localizedTitle(policy, TarnLanguage::en), en);
    EXPECT_EQ(localizedTitle(policy, TarnLanguage::tr), tr);
  }
  using C = FlowActionCategory;
  const std::vector<std::tuple<C, std::string, std::string, std::string>> categories = {
      {C::file, "folder.fill", "File", "Dosya"},
      {C::suiteIPC, "point.3.connected.trianglepath.dotted", "Suite IPC", "Suite IPC"},
      {C::shell, "terminal.fill", "Shell", "Kabuk"},
      {C::webhook, "network", "Webhook", "Webhook"},
      {C::localAI, "sparkles", "Local AI", "Yerel AI"},
      {C::system, "macwindow.on.rectangle", "System", "Sistem"},
  };
  for (const auto& [category, symbol, en, tr] : categories) {
    EXPECT_EQ(symbolName(category), symbol);
    EXPECT_EQ(localizedTitle(category, TarnLanguage::en), en);
    EXPECT_EQ(localizedTitle(category, TarnLanguage::tr), tr);
  }
  EXPECT_EQ(platform::rawValue(FlowHTTPMethod::put), "PUT");
  EXPECT_FALSE(platform::fromRawValue<FlowHTTPMethod>("Put"));
}

}  // namespace
}  // namespace zivuzove
