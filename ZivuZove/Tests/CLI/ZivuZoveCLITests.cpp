// Tests of the `zivuzove` command. Most call its front end in-process, in a
// private home and store folder, and read its output, exit status and files; the
// CLIProcess suite starts the built program as a child process for what only a
// process shows: signals, its exit status reaching the shell, the libraries it
// loads, its working folder.
#include "../Services/StoreTestSupport.hpp"
#include "Platform/Json/Json.hpp"
#include "Platform/Runtime/DistributedNotificationCenter.hpp"
#include "Platform/Runtime/MainQueue.hpp"
#include "Platform/Runtime/RunningApplications.hpp"
#include "Platform/Text/Text.hpp"
#include "TarnKit/System/TarnDeadline.hpp"
#include "TarnKit/System/TarnProcessError.hpp"
#include "TarnKit/System/TarnProcessRunner.hpp"
#include "TarnKit/Utilities/TarnChecksum.hpp"
#include "TestSupport/ClipboardTestLock.hpp"
#include "TestSupport/ModelServerProcess.hpp"
#include "TestSupport/MuteBusSocket.hpp"
#include "TestSupport/StorageFaults.hpp"
#include "TestSupport/TestEnvironment.hpp"
#include "TestSupport/TestHttpServer.hpp"
#include "ZivuZoveCLI/ZivuZoveCLI.hpp"
#include "ZivuZoveCore/Engine/FlowTemplateEngine.hpp"
#include "ZivuZoveCore/Services/FlowPersistenceStore.hpp"
#include "ZivuZoveCore/Services/FlowStoredRecord.hpp"
#include "ZivuZoveCore/Services/FlowTemplatesCatalog.hpp"

#include <gtest/gtest.h>

#include <sys/fanotify.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>
#include <utility>
#include <variant>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <csignal>

extern char** environ;

namespace zivuzove {
namespace {

namespace fs = std::filesystem;
using Kind = FlowActionKind;
using namespace std::chrono_literals;

const std::string help =
    "ZivuZove CLI (tarnflow) \u2014 Headless Workflow Automation Engine\n\nUSAGE:\n"
    "  tarnflow status [--json]\n  tarnflow list [--json]\n"
    "  tarnflow run [workflow-name|slug|id] [--dry-run] [--force] [--json]\n"
    "  tarnflow run [--dry-run] [--force] [--json] -- workflow-name|slug|id\n  tarnflow --version\n";

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// A stream held in memory, for the command's output in-process.
class MemoryStream {
 public:
  MemoryStream() : stream_(open_memstream(&buffer_, &size_)) {}
  ~MemoryStream() {
    if (stream_ != nullptr) std::fclose(stream_);
    std::free(buffer_);
  }
  MemoryStream(const MemoryStream&) = delete;
  MemoryStream& operator=(const MemoryStream&) = delete;

  std::FILE* stream() const { return stream_; }
  std::string text() {
    std::fflush(stream_);
    return std::string(buffer_, size_);
  }

 private:
  char* buffer_ = nullptr;
  std::size_t size_ = 0;
  std::FILE* stream_;
};

// A private home with the store folder the command opens by default.
class CLI : public ::testing::Test {
 protected:
  testsupport::IsolatedHome home;
  testsupport::ScopedEnv noBus{"DBUS_SESSION_BUS_ADDRESS", std::nullopt};
  testsupport::ScopedEnv runtime{"XDG_RUNTIME_DIR", home.home().string()};

  fs::path storeFolder() const { return home.dataHome() / "Tarnhouse" / "ZivuZove"; }
  FlowPersistenceStore store() const { return FlowPersistenceStore(storeFolder()); }

  void save(const std::vector<FlowWorkflow>& workflows) {
    ASSERT_TRUE(FlowPersistenceStore(storeFolder()).saveWorkflows(workflows));
  }

  // The command's front end, called in-process.
  static Outcome zivuzove(const std::vector<std::string>& arguments) {
    MemoryStream out, err;
    const int status = ZivuZoveCLI({.out = out.stream(), .err = err.stream()}).main(arguments);
    return {status, out.text(), err.text()};
  }

  // The built command as a child process. One that has not ended within a minute
  // is stopped and reported as hung (status -2), so a regression that blocks
  // fails instead of stalling the suite.
  Outcome zivuzoveProcess(std::vector<std::string> arguments, std::optional<fs::path> folder = std::nullopt) {
    tarnkit::TarnDeadline deadline(std::chrono::seconds(60));
    try {
      auto result = tarnkit::TarnProcessRunner::run({.executable = ZIVUZOVE_EXECUTABLE,
                                                     .arguments = std::move(arguments),
                                                     .workingDirectory = folder.value_or(home.home()),
                                                     .captureFullStdout = true,
                                                     .stopToken = deadline.token()});
      return {result.exitCode, result.stdout, result.stderr};
    } catch (const tarnkit::TarnProcessError&) {
      return {-2, "", "hung"};
    }
  }
};

// What only the process shows.
class CLIProcess : public CLI {};

FlowActionStep shellStep(std::string name, std::string script, double timeout = 30) {
  return FlowActionStep::make({.name = std::move(name),
                               .kind = Kind::ShellScript{.script = std::move(script), .shellPath = "/bin/zsh"},
                               .timeoutSeconds = timeout});
}

FlowWorkflow flow(std::string name, std::vector<FlowActionStep> steps = {}, bool enabled = true) {
  FlowWorkflow w;
  w.name = std::move(name);
  w.steps = std::move(steps);
  w.isEnabled = enabled;
  w.createdAt = w.updatedAt = platform::now();
  return w;
}

std::string chosenName(const Outcome& o) {
  auto start = o.out.find("Workflow '");
  if (start == std::string::npos) return "(none) " + o.err;
  start += 10;
  return o.out.substr(start, o.out.find("' finished", start) - start);
}

TEST_F(CLI, HelpAndVersion) {
  for (auto args : std::vector<std::vector<std::string>>{{}, {"-h"}, {"help"}, {"--HELP"}, {"--help", "--json"}}) {
    auto o = zivuzove(args);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, help);
    EXPECT_EQ(o.err, "");
  }
  for (auto args : std::vector<std::vector<std::string>>{{"--version"}, {"-v"}, {"version"}, {"--version", "--json"}}) {
    auto o = zivuzove(args);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, "zivuzove v1.0.0 (100) (Tarnhouse Headless Automation CLI)\n");
  }
}

TEST_F(CLI, UnknownCommand) {
  auto plain = zivuzove({"FROB"});
  EXPECT_EQ(plain.status, 2);
  EXPECT_EQ(plain.out, "");
  EXPECT_EQ(plain.err, "Error: Unknown command 'frob'. Run `zivuzove --help`.\n");

  auto json = zivuzove({"--json"});
  EXPECT_EQ(json.status, 2);
  EXPECT_EQ(json.out,
            "{\"error\":\"Unknown command '--json'. Run `zivuzove --help`.\",\"ok\":false,"
            "\"summary\":\"Unknown command '--json'. Run `zivuzove --help`.\"}\n");
  EXPECT_EQ(json.err, "");
}

TEST_F(CLI, StatusAndListWithoutFiles) {
  auto status = zivuzove({"STATUS"});
  EXPECT_EQ(status.status, 0);
  EXPECT_EQ(status.out, "ZivuZove: 0 workflow(s) (0 enabled), 0 recorded run(s).\n");
  EXPECT_EQ(zivuzove({"status", "--json", "extra"}).out,
            "{\"enabledWorkflows\":0,\"historyCount\":0,\"ok\":true,"
            "\"summary\":\"ZivuZove: 0 workflow(s) (0 enabled), 0 recorded run(s).\",\"totalWorkflows\":0}\n");
  auto list = zivuzove({"list"});
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(list.out, "No workflows saved in ZivuZove.\n");
  EXPECT_EQ(zivuzove({"ls", "--json"}).out,
            "{\"count\":0,\"ok\":true,\"summary\":\"0 workflow(s) configured.\",\"workflows\":[]}\n");
  EXPECT_FALSE(fs::exists(storeFolder())) << "a read-only command created the store";
}

TEST_F(CLI, StatusAndListWithWorkflows) {
  auto off = flow("Çalışma Raporu", {shellStep("a", "true"), shellStep("b", "true")}, false);
  off.steps[1].isEnabled = false;
  auto on = flow("Web/Hook", {});
  save({off, on});
  store().recordRun(FlowRunRecord::make({.workflowName = "x", .triggerSource = "cli"}), 200);

  EXPECT_EQ(zivuzove({"status"}).out, "ZivuZove: 2 workflow(s) (1 enabled), 1 recorded run(s).\n");
  EXPECT_EQ(zivuzove({"list"}).out,
            "[OFF] Çalışma Raporu (calisma-raporu) \u2014 2 step(s)\n[ON ] Web/Hook (web-hook) \u2014 0 step(s)\n");
  auto json = zivuzove({"list", "--json"});
  EXPECT_EQ(json.out,
            "{\"count\":2,\"ok\":true,\"summary\":\"2 workflow(s) configured.\",\"workflows\":["
            "{\"id\":\"" +
                off.id.string() +
                "\",\"isEnabled\":false,\"name\":\"Çalışma Raporu\","
                "\"slug\":\"calisma-raporu\",\"stepCount\":2},"
                "{\"id\":\"" +
                on.id.string() +
                "\",\"isEnabled\":true,\"name\":\"Web\\/Hook\","
                "\"slug\":\"web-hook\",\"stepCount\":0}]}\n");
}

// What list and status printed when they decoded the whole document into one
// tree first: the reference the one-element-at-a-time reading must match byte
// for byte.
struct ReferenceListing {
  std::string status, statusJSON, list, listJSON;
};

ReferenceListing referenceListing(const std::optional<std::string>& workflowsText,
                                  const std::optional<std::string>& historyText) {
  std::vector<FlowWorkflow> workflows;
  std::size_t runs = 0;
  try {
    if (workflowsText) workflows = platform::decodeJson<std::vector<FlowWorkflow>>(platform::parseJson(*workflowsText));
  } catch (const platform::JsonDecodeError&) {
  }
  try {
    if (historyText) runs = platform::decodeJson<std::vector<FlowRunRecord>>(platform::parseJson(*historyText)).size();
  } catch (const platform::JsonDecodeError&) {
  }
  const auto enabled = std::count_if(workflows.begin(), workflows.end(), [](const auto& w) { return w.isEnabled; });
  ReferenceListing out;
  const std::string summary = "ZivuZove: " + std::to_string(workflows.size()) + " workflow(s) (" +
                              std::to_string(enabled) + " enabled), " + std::to_string(runs) + " recorded run(s).";
  out.status = summary + "\n";
  out.statusJSON = platform::writeJson({{"ok", true},
                                        {"totalWorkflows", workflows.size()},
                                        {"enabledWorkflows", enabled},
                                        {"historyCount", runs},
                                        {"summary", summary}}) +
                   "\n";
  platform::Json items = platform::Json::array();
  for (const auto& w : workflows) {
    const std::string slug = FlowTemplateEngine::slugify(w.name);
    items.push_back({{"id", w.id.string()},
                     {"name", w.name},
                     {"slug", slug},
                     {"isEnabled", w.isEnabled},
                     {"stepCount", w.steps.size()}});
    out.list += std::string("[") + (w.isEnabled ? "ON " : "OFF") + "] " +
                platform::text::visibleControlCharacters(w.name) + " (" + slug + ") \u2014 " +
                std::to_string(w.steps.size()) + " step(s)\n";
  }
  if (workflows.empty()) out.list = "No workflows saved in ZivuZove.\n";
  out.listJSON = platform::writeJson({{"ok", true},
                                      {"count", workflows.size()},
                                      {"summary", std::to_string(workflows.size()) + " workflow(s) configured."},
                                      {"workflows", items}}) +
                 "\n";
  return out;
}

// Names that need every escape the writer knows, text in several scripts, and
// the characters that end strings, arrays and objects.
std::vector<FlowWorkflow> hardToWriteWorkflows() {
  const std::string names[] = {"Ça \"quoted\" \\ back/slash",
                               "tab\tnew\nline\rcarriage\bbell\f",
                               std::string("nul\0and\x01\x1f", 9),
                               "emoji \xF0\x9F\x98\x80 and ] }, \"x\": [",
                               "\xD7\xA2\xD7\x91\xD7\xA8\xD7\x99\xD7\xAA \xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A",
                               "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E",
                               "e\xCC\x81 combining",
                               "\xC4\xB0stanbul \xC3\x9Csk\xC3\xBC"
                               "dar",
                               "    ",
                               ""};
  std::vector<FlowWorkflow> out;
  bool enabled = true;
  for (const auto& name : names) {
    out.push_back(flow(name, {shellStep(name, "echo \"" + name + "\" | tr / \\\\")}, enabled));
    enabled = !enabled;
  }
  return out;
}

// The same workflows with their non-ASCII text written as \u escapes, which the
// store's writer never does but another program may.
std::string withUnicodeEscapes(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out.push_back(text[i++]);
      continue;
    }
    const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    char32_t scalar = c & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
    for (std::size_t k = 1; k < length; ++k) scalar = (scalar << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += length;
    auto escape = [&](unsigned unit) {
      char buffer[16];
      std::snprintf(buffer, sizeof buffer, "\\u%04X", unit);
      out += buffer;
    };
    if (scalar >= 0x10000) {
      escape(0xD800 + ((scalar - 0x10000) >> 10));
      escape(0xDC00 + ((scalar - 0x10000) & 0x3FF));
    } else {
      escape(scalar);
    }
  }
  return out;
}

TEST_F(CLI, ListAndStatusPrintWhatReadingTheWholeDocumentPrinted) {
  const fs::path fixtures = ZIVUZOVE_TEST_FIXTURES;
  const fs::path examples = fs::path(ZIVUZOVE_SOURCE_ROOT) / "examples" / "Tarnhouse" / "ZivuZove";
  const std::string hard =
      platform::writeJson(platform::encodeJson(hardToWriteWorkflows()), platform::JsonStyle::pretty);
  platform::Json damaged = platform::parseJson(hard);
  damaged[4]["steps"][0].erase("kind");
  const std::string history =
      "[" +
      platform::writeJson(FlowRunRecord::make({.workflowName = "\xC3\x87 \"x\" ]", .triggerSource = "cli"}).toJSON()) +
      "]";
  const std::pair<std::string, std::optional<std::string>> stores[] = {
      {"fixture", testsupport::readText(fixtures / "workflows.json")},
      {"examples", testsupport::readText(examples / "workflows.json")},
      {"hard, pretty", hard},
      {"hard, compact", platform::writeJson(platform::parseJson(hard))},
      {"hard, escaped", withUnicodeEscapes(hard)},
      {"one damaged", platform::writeJson(damaged)},
      {"not JSON", hard.substr(0, hard.size() / 2)},
      {"missing", std::nullopt},
  };
  for (const auto& [label, text] : stores) {
    SCOPED_TRACE(label);
    fs::remove_all(storeFolder());
    fs::create_directories(storeFolder());
    if (text) testsupport::writeText(storeFolder() / "workflows.json", *text);
    testsupport::writeText(storeFolder() / "run-history.json", history);
    if (label == "one damaged" || label == "not JSON") {
      // What the whole document could not be read as is no listing at all.
      for (const auto& arguments : std::vector<std::vector<std::string>>{{"status"}, {"list", "--json"}}) {
        const auto o = zivuzove(arguments);
        EXPECT_EQ(o.status, 1);
        EXPECT_NE(o.err.find("workflows.json: damaged"), std::string::npos) << o.err;
      }
      continue;
    }
    const auto expected = referenceListing(text, history);
    EXPECT_EQ(zivuzove({"status"}).out, expected.status);
    EXPECT_EQ(zivuzove({"status", "--json"}).out, expected.statusJSON);
    EXPECT_EQ(zivuzove({"list"}).out, expected.list);
    const auto json = zivuzove({"list", "--json"});
    EXPECT_EQ(json.out, expected.listJSON);
    EXPECT_EQ(json.status, 0);
    EXPECT_EQ(json.err, "");
  }
}

TEST_F(CLI, RunFailsWithoutWorkflowsOrMatch) {
  auto none = zivuzove({"run"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "Error: No workflows configured in ZivuZove.\n");
  auto noneJSON = zivuzove({"run", "--json"});
  EXPECT_EQ(noneJSON.out,
            "{\"error\":\"No workflows configured in ZivuZove.\",\"ok\":false,"
            "\"summary\":\"No workflows configured in ZivuZove.\"}\n");

  save({flow("Alpha", {shellStep("s", "true")})});
  auto missing = zivuzove({"run", "  zzz  "});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "Error: Workflow 'zzz' not found.\n");
  EXPECT_FALSE(fs::exists(store().historyURL())) << "a failed choice was recorded";
}

TEST_F(CLI, ChoosingTheWorkflow) {
  auto invoices = flow("Invoices Sorter", {shellStep("s", "true")});
  auto sorter = flow("Sorter", {shellStep("s", "true")});
  auto off = flow("Disabled One", {shellStep("s", "true")}, false);
  auto japanese = flow("日本語", {shellStep("s", "true")});
  save({off, invoices, sorter, japanese});
  struct Case {
    std::vector<std::string> args;
    std::string chosen;
  } cases[] = {
      {{"run", "sorter"}, "Sorter"},  // the name itself wins over an earlier name that contains it
      {{"run", "SORTER"}, "Sorter"},
      {{"run", " sorter\n"}, "Sorter"},
      {{"run", "sort"}, "Invoices Sorter"},  // only partial matches: stored order decides
      {{"run", sorter.id.string().substr(0, 8)}, "Sorter"},
      {{"run", platform::text::lowercased(sorter.id.string().substr(0, 6))}, "Sorter"},
      {{"run", platform::text::lowercased(sorter.id.string())}, "Sorter"},
      {{"run", "invoices-sorter"}, "Invoices Sorter"},
      {{"run", "disabled one"}, "Disabled One"},
      {{"run", "--dry-run"}, "Invoices Sorter"},  // no target: the first enabled one
      {{"run", "日本"}, "日本語"},
  };
  for (const auto& tc : cases) EXPECT_EQ(chosenName(zivuzove(tc.args)), tc.chosen) << tc.args.back();
  // A target without any slug does not pick a workflow whose name has none.
  EXPECT_EQ(zivuzove({"run", "!!!"}).err, "Error: Workflow '!!!' not found.\n");

  save({flow("Off A", {shellStep("s", "true")}, false), flow("Off B", {}, false)});
  EXPECT_EQ(chosenName(zivuzove({"run"})), "Off A");
}

// With a display but neither a bus address nor a bus socket, the only bus left
// is one that dbus-launch would start for the occasion: a command that merely
// announces a change must not start a bus daemon.
TEST_F(CLIProcess, ARunWithoutASessionBusStartsNone) {
  const fs::path bin = home.home() / "bin";
  const fs::path started = home.home() / "dbus-launch-was-run";
  fs::create_directories(bin);
  testsupport::writeText(bin / "dbus-launch", "#!/bin/sh\ntouch '" + started.string() + "'\nexit 1\n");
  fs::permissions(bin / "dbus-launch", fs::perms::owner_all);
  const char* path = std::getenv("PATH");
  testsupport::ScopedEnv searchPath{"PATH", bin.string() + ":" + (path != nullptr ? path : "/usr/bin:/bin")};
  testsupport::ScopedEnv display{"DISPLAY", ":97"};
  save({flow("Quiet", {shellStep("s", "true")})});

  const auto o = zivuzoveProcess({"run", "quiet"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_FALSE(fs::exists(started));
}

FlowWorkflow quietShellFlow() {
  return flow(
      "Quiet",
      {FlowActionStep::make({.name = "s", .kind = Kind::ShellScript{.script = "true", .shellPath = "/bin/sh"}})});
}

// The dynamic loader's own log of the objects that the processes `start` starts
// map, one file per process, gathered in `folder`.
std::string loaderLog(const fs::path& folder, const std::function<void()>& start) {
  fs::remove_all(folder);
  fs::create_directories(folder);
  testsupport::ScopedEnv debug{"LD_DEBUG", "files"};
  testsupport::ScopedEnv output{"LD_DEBUG_OUTPUT", (folder / "log").string()};
  start();
  std::string log;
  for (const auto& entry : fs::directory_iterator(folder)) log += testsupport::readText(entry.path());
  return log;
}

// GLib serves the desktop steps alone, libcrypto checksums and the sign-in: the
// version, a listing, the status and a run of a shell step start and end without
// loading either, whatever code of the kit the command happens to link.
TEST_F(CLIProcess, CommandsWithoutDesktopStepsNeverLoadGLibOrLibcrypto) {
  save({quietShellFlow()});
  for (const auto& arguments :
       std::vector<std::vector<std::string>>{{"--version"}, {"list"}, {"status"}, {"run", "quiet"}}) {
    Outcome o;
    const std::string log = loaderLog(home.home() / "loader", [&] { o = zivuzoveProcess(arguments); });
    EXPECT_EQ(o.status, 0) << arguments[0] << ": " << o.err;
    ASSERT_NE(log.find("libc.so.6"), std::string::npos) << arguments[0] << ": the loader wrote no log";
    for (const char* library : {"libglib-2.0", "libcrypto"})
      EXPECT_EQ(log.find(library), std::string::npos) << arguments[0] << " loaded " << library << ":\n" << log;
  }
}

TEST_F(CLI, RealRunRecordsHistoryAndPrintsSteps) {
  auto w =
      flow("Echo", {shellStep("Say", "echo hello"), shellStep("Twice", "echo \"{{prev.output}} {{prev.output}}\"")});
  w.steps.push_back(shellStep("Off", "false"));
  w.steps.back().isEnabled = false;
  save({w});
  const std::string before = testsupport::readText(store().workflowsURL());

  auto o = zivuzove({"run", "echo"});
  EXPECT_EQ(o.status, 0);
  auto lineEnd = o.out.find('\n');
  std::string summary = o.out.substr(0, lineEnd);
  EXPECT_TRUE(summary.starts_with("Workflow 'Echo' finished with status succeeded (")) << summary;
  EXPECT_TRUE(summary.ends_with(" ms, 3 step(s)).")) << summary;
  EXPECT_EQ(o.out.substr(lineEnd + 1),
            "  [ok] Say: hello\n  [ok] Twice: hello hello\n  [skipped] Off: Skipped (disabled)\n");

  zivuzove({"run", "echo", "--dry-run"});
  auto history = store().loadHistory();
  ASSERT_EQ(history.size(), 2u);
  EXPECT_TRUE(history[0].isDryRun);
  EXPECT_FALSE(history[1].isDryRun);
  EXPECT_EQ(history[1].triggerSource, "cli");
  EXPECT_EQ(history[1].status, FlowRunStatus::succeeded);
  EXPECT_EQ(testsupport::readText(store().workflowsURL()), before) << "the command wrote workflows.json";
}

TEST_F(CLI, RunJSONDocumentAndExitStatus) {
  save({flow("Broken", {shellStep("Fail", "echo nope >&2; exit 5")})});
  auto o = zivuzove({"--json", "run", "broken"});
  // "--json" in front is the command, not a flag: unknown command.
  EXPECT_EQ(o.status, 2);

  o = zivuzove({"run", "broken", "--json"});
  EXPECT_EQ(o.status, 1);
  auto doc = platform::parseJson(o.out);
  EXPECT_EQ(platform::writeJson(doc), o.out.substr(0, o.out.size() - 1)) << "not compact and sorted";
  EXPECT_EQ(doc["ok"], false);
  EXPECT_EQ(doc["status"], "failed");
  EXPECT_EQ(doc["stepCount"], 1);
  EXPECT_EQ(doc["workflowName"], "Broken");
  EXPECT_TRUE(doc["durationMs"].is_number_integer());
  EXPECT_EQ(doc["summary"], "Workflow 'Broken' finished with status failed (" +
                                std::to_string(doc["durationMs"].get<std::int64_t>()) + " ms, 1 step(s)).");

  auto text = zivuzove({"run", "broken"});
  EXPECT_EQ(text.status, 1);
  EXPECT_TRUE(text.out.ends_with("  [failed] Fail: nope\n")) << text.out;
}

TEST_F(CLI, DryRunTagsEveryStepAndShowsErrors) {
  auto w = flow("Mixed", {shellStep("Shell", "echo {{counter}}")});
  w.steps.push_back(FlowActionStep::make({.name = "Wait", .kind = Kind::Delay{.seconds = 2}}));
  w.steps.push_back(FlowActionStep::make(
      {.name = "Move", .kind = Kind::FileMove{.destinationFolder = "~/x"}, .continueOnError = true}));
  w.steps.push_back(FlowActionStep::make(
      {.name = "Notify", .kind = Kind::SendNotification{.titleTemplate = "T", .bodyTemplate = "B"}}));
  save({w});
  auto o = zivuzove({"run", "--dry-run", "mixed"});
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.out.find("finished with status partialSuccess ("), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("  [dry-run] Shell: [DRY RUN] Would run /bin/zsh: echo '1'\n"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("  [dry-run] Wait: [DRY RUN] Would wait 2.0s\n"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("  [dry-run] Move: No target file was supplied to this file action.\n"), std::string::npos)
      << o.out;
  EXPECT_NE(o.out.find("  [dry-run] Notify: [DRY RUN] Would notify 'T': B\n"), std::string::npos) << o.out;
}

// In a dry run a step hands on its description, as the page on workflows says:
// a later step's shown script has it where a real run has the output.
TEST_F(CLI, ADryRunHandsEachStepsDescriptionOn) {
  save({flow("Chain", {shellStep("One", "echo hi"), shellStep("Two", "echo {{prev.output}}")})});
  const auto o = zivuzove({"run", "chain", "--dry-run"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(
      o.out.ends_with("\n  [dry-run] One: [DRY RUN] Would run /bin/zsh: echo hi\n"
                      "  [dry-run] Two: [DRY RUN] Would run /bin/zsh: echo '[DRY RUN] Would run /bin/zsh: "
                      "echo hi'\n"))
      << o.out;
}

TEST_F(CLI, ConditionsSkipUnlessForced) {
  auto w = flow("Guarded", {shellStep("s", "echo ran")});
  w.conditionGroup.conditions.push_back(
      FlowCondition{.id = platform::UUID(), .kind = FlowConditionKind::FileNameContains{"x", false}});
  save({w});
  auto skipped = zivuzove({"run", "guarded"});
  EXPECT_EQ(skipped.status, 1);
  EXPECT_NE(skipped.out.find("finished with status skippedConditions ("), std::string::npos);
  EXPECT_NE(skipped.out.find(" ms, 0 step(s)).\n"), std::string::npos);
  auto forced = zivuzove({"run", "guarded", "--force"});
  EXPECT_EQ(forced.status, 0);
  EXPECT_TRUE(forced.out.ends_with("  [ok] s: ran\n"));
  auto history = store().loadHistory();
  ASSERT_EQ(history.size(), 2u);
  EXPECT_EQ(history[1].status, FlowRunStatus::skippedConditions);
}

// Forced from the command line there is no file: the steps built on it stop the
// run before anything is made, at the root of the file system or anywhere else.
TEST_F(CLI, ForcedStarterTemplateWithoutAFileCreatesNothing) {
  ASSERT_FALSE(fs::exists("/Sorted"));
  save({FlowTemplatesCatalog::downloadsAutoSorter().instantiate({.isEnabled = true, .isFavorite = false})});
  auto o = zivuzove({"run", "downloads-auto-sorter", "--force"});
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.out.find("finished with status failed ("), std::string::npos) << o.out;
  EXPECT_TRUE(o.out.ends_with("  [failed] Create Extension Folder: No target file was supplied to this file action.\n"))
      << o.out;
  EXPECT_FALSE(fs::exists("/Sorted"));
  std::vector<std::string> made;
  for (const auto& entry : fs::recursive_directory_iterator(home.home())) {
    if (entry.path().filename().string().find("Sorted") != std::string::npos) made.push_back(entry.path());
  }
  EXPECT_EQ(made, std::vector<std::string>{});
}

// A stored backup workflow run from the shell where its variable is not set: the
// folders it names would begin at the root, so neither the run nor its dry run
// makes anything there, nor in the folder it runs in.
TEST_F(CLIProcess, ABackupFolderWhoseVariableIsUnsetIsMadeNowhere) {
  testsupport::ScopedEnv unset("ZZ_BACKUP", std::nullopt);
  // Names of this test alone; whatever the run wrongly makes goes with the test.
  testsupport::StrayPaths strays({"/", home.home()});
  const std::string dated = "{{env.ZZ_BACKUP}}/{{date}}-" + strays.tag();
  const std::string sub = "{{prev.output}}/" + strays.tag();
  auto backup = FlowActionStep::make({.name = "Backup", .kind = Kind::FileCreateSubfolder{.pathTemplate = dated}});
  backup.continueOnError = true;
  save({flow("Nightly",
             {backup, FlowActionStep::make({.name = "Sub", .kind = Kind::FileCreateSubfolder{.pathTemplate = sub}})})});
  for (const std::string tag : {"dry-run", "failed"}) {
    auto o = zivuzoveProcess({"run", "nightly", tag == "dry-run" ? "--dry-run" : "--force"});
    EXPECT_EQ(o.status, 1) << o.out << o.err;
    EXPECT_TRUE(o.out.ends_with("  [" + tag + "] Backup: A placeholder that begins the path has no value: " + dated +
                                "\n  [" + tag + "] Sub: A placeholder that begins the path has no value: " + sub +
                                "\n"))
        << o.out;
  }
  EXPECT_EQ(strays.found(), std::vector<fs::path>{});
}

TEST_F(CLI, HistoryKeepsTheNewest200) {
  save({flow("One", {shellStep("s", "true")})});
  std::vector<FlowRunRecord> old;
  for (int i = 0; i < 250; ++i) old.push_back(FlowRunRecord::make({.workflowName = "old " + std::to_string(i)}));
  ASSERT_TRUE(store().saveHistory(old, 1000));
  ASSERT_EQ(zivuzove({"run"}).status, 0);
  auto history = store().loadHistory();
  ASSERT_EQ(history.size(), 200u);
  EXPECT_EQ(history[0].workflowName, "One");
  EXPECT_EQ(history[1].workflowName, "old 0");
  EXPECT_EQ(history[199].workflowName, "old 198");
}

TEST_F(CLI, TimedOutStepEndsInAboutItsLimit) {
  save({flow("Slow", {shellStep("Sleep", "sleep 5; echo late", 2)})});
  auto started = std::chrono::steady_clock::now();
  auto o = zivuzove({"run", "slow"});
  auto elapsed = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(o.status, 1);
  EXPECT_TRUE(o.out.ends_with("  [failed] Sleep: Step timed out after 2.0s.\n")) << o.out;
  EXPECT_LT(elapsed, std::chrono::milliseconds(4000));
}

TEST_F(CLIProcess, FileNamesFromOutsideRunNothing) {
  testsupport::TempDir work;
  testsupport::ScopedEnv name("DEMO_FILE", "$(touch pwned)`touch pwned`");
  save({flow("Show", {shellStep("Print", "echo Processing {{env.DEMO_FILE}}; ls \"{{env.DEMO_FILE}}\" || true")})});
  auto o = zivuzoveProcess({"run", "show"}, work.path());
  EXPECT_EQ(o.status, 0);
  EXPECT_NE(o.out.find("[ok] Print: Processing $(touch pwned)`touch pwned`"), std::string::npos) << o.out;
  EXPECT_FALSE(fs::exists(work / "pwned"));
}

// A refused value is told in full on its step's line, in a dry run and a real
// run alike, and kept whole in the run history; a dry run shows a value that is
// taken as data quoted, as the run takes it.
TEST_F(CLIProcess, ARefusedValueIsToldInFullAndADryRunShowsValuesQuoted) {
  testsupport::TempDir work;
  testsupport::ScopedEnv name("DEMO_FILE", "$(touch pwned)");
  save({flow("Tidy", {shellStep("Clean", "cd /tmp\ntrap \"rm -f {{env.DEMO_FILE}}\" EXIT")}),
        flow("Show", {shellStep("Print", "echo Processing {{env.DEMO_FILE}}")})});
  const std::string told =
      "The value of {{env.DEMO_FILE}} cannot be used on line 2 of the script, `trap \"rm -f {{env.DEMO_FILE}}\" "
      "EXIT`: `trap` reads it again as shell code; only plain words are taken there (plain words: letters, digits, "
      "blanks and . , : @ % + - _ / only). Instead, let it go through a variable: set one on a line of its own "
      "(`value={{env.DEMO_FILE}}`) and write `\"$value\"` inside single quotes in the code, as in "
      "`trap 'rm -f -- \"$value\"' EXIT`.";
  auto dry = zivuzoveProcess({"run", "tidy", "--dry-run"}, work.path());
  EXPECT_EQ(dry.status, 1);
  EXPECT_TRUE(dry.out.ends_with(" ms, 1 step(s)).\n  [dry-run] Clean: " + told + "\n")) << dry.out;
  auto real = zivuzoveProcess({"run", "tidy"}, work.path());
  EXPECT_EQ(real.status, 1);
  EXPECT_TRUE(real.out.ends_with(" ms, 1 step(s)).\n  [failed] Clean: " + told + "\n")) << real.out;
  // The JSON document has no step lines; the history keeps the whole text.
  auto json = zivuzoveProcess({"run", "tidy", "--json"}, work.path());
  EXPECT_EQ(json.status, 1);
  const auto doc = platform::parseJson(json.out);
  EXPECT_EQ(doc["status"], "failed");
  const auto history = store().loadHistory();
  ASSERT_EQ(history.size(), 3u);
  for (const auto& record : history) EXPECT_EQ(record.stepResults.at(0).errorMessage, told);

  auto shown = zivuzoveProcess({"run", "show", "--dry-run"}, work.path());
  EXPECT_EQ(shown.status, 0);
  EXPECT_TRUE(
      shown.out.ends_with("  [dry-run] Print: [DRY RUN] Would run /bin/zsh: echo Processing '$(touch pwned)'\n"))
      << shown.out;
  EXPECT_FALSE(fs::exists(work / "pwned"));
}

// ---- hostile store files -------------------------------------------------------

// What a folder holds, entry by entry: the kind of each entry, a link's target,
// and a regular file's digest (which stands for its bytes, also at 300 MB).
std::map<std::string, std::string> snapshot(const fs::path& folder) {
  std::map<std::string, std::string> out;
  if (!fs::exists(folder)) return out;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const auto status = fs::symlink_status(entry.path());
    std::string what;
    if (fs::is_symlink(status)) what = "link to " + fs::read_symlink(entry.path()).string();
    else if (fs::is_regular_file(status)) what = "file " + tarnkit::TarnChecksum::sha256(entry.path());
    else what = "kind " + std::to_string(static_cast<int>(status.type()));
    out[entry.path().filename().string()] = what;
  }
  return out;
}

// A run history as the store writes it for two runs, a NUL byte, and then the
// history of three more: what a write cut short and continued might leave.
std::string historyWithANulInside() {
  const auto records = [](int count) {
    std::vector<FlowRunRecord> out;
    for (int i = 0; i < count; ++i) {
      out.push_back(FlowRunRecord::make({.workflowName = "Run " + std::to_string(i),
                                         .triggerSource = "cli",
                                         .startedAt = platform::now(),
                                         .finishedAt = platform::now(),
                                         .status = FlowRunStatus::succeeded}));
    }
    return platform::writeJson(platform::encodeJson(out), platform::JsonStyle::pretty);
  };
  return records(2) + std::string(1, '\0') + records(3);
}

struct HostileCase {
  const char* name;
  const char* file;  // in the store folder
  // Makes `file`; a good file that was there has been moved into `elsewhere`.
  std::function<void(const fs::path& file, const fs::path& elsewhere)> make;
  std::vector<std::string> arguments;
  int status;
  std::string out;                  // the whole of standard output, or its first line for a run
  std::vector<std::string> errors;  // what standard error must say
  bool setAside = false;            // a damaged history moved aside by the run
};

// Every store file that would hang, exhaust memory or crash the command, or a
// link in its place that leads nowhere, is named on standard error with what is
// wrong with it and left exactly as it was: a run reads it as default settings
// or an empty history, while a run without its workflows, and `list` and
// `status`, which would only report what it holds, fail.
TEST_F(CLI, HostileStoreFilesAreReportedAndLeftAsTheyAre) {
  const std::string ran = "Workflow 'One' finished with status succeeded (";
  const auto fifo = [](const fs::path& file, const fs::path&) { ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); };
  const auto zero = [](const fs::path& file, const fs::path&) { fs::create_symlink("/dev/zero", file); };
  const auto folder = [](const fs::path& file, const fs::path&) { fs::create_directories(file / "x"); };
  const auto loop = [](const fs::path& file, const fs::path&) { fs::create_symlink(file.filename(), file); };
  // A link to a file on a disk that is not mounted, say: a save must not make the
  // folders it names and write there.
  const auto nowhere = [](const fs::path& file, const fs::path& elsewhere) {
    fs::create_symlink(elsewhere / "gone" / file.filename(), file);
  };
  const auto huge = [](const fs::path& file, const fs::path&) {
    testsupport::writeText(file, "[");
    fs::resize_file(file, 300ull * 1024 * 1024);  // sparse
  };
  const auto text = [](std::string content) {
    return [content](const fs::path& file, const fs::path&) { testsupport::writeText(file, content); };
  };
  const std::string deepHistory = std::string(100'000, '[') + std::string(100'000, ']');

  std::vector<HostileCase> cases = {
      {"FIFO workflows",
       "workflows.json",
       fifo,
       {"status"},
       1,
       "",
       {"Error: ", "workflows.json: cannot be read: not a regular file (a FIFO). The file is left unchanged."}},
      {"FIFO history",
       "run-history.json",
       fifo,
       {"run", "one"},
       0,
       ran,
       {"run-history.json: cannot be read: not a regular file (a FIFO). This run was not recorded"}},
      {"/dev/zero workflows",
       "workflows.json",
       zero,
       {"list"},
       1,
       "",
       {"workflows.json: cannot be read: not a regular file (a character device)"}},
      {"/dev/zero history",
       "run-history.json",
       zero,
       {"status"},
       1,
       "",
       {"run-history.json: cannot be read: not a regular file (a character device). The file is left unchanged."}},
      {"/dev/zero history, list", "run-history.json", zero, {"list"}, 0, "[ON ] One (one) \u2014 1 step(s)\n", {}},
      {"/dev/zero history, run", "run-history.json", zero, {"run", "one"}, 0, ran, {"This run was not recorded"}},
      {"folder settings",
       "settings.json",
       folder,
       {"run", "one"},
       0,
       ran,
       {"settings.json: cannot be read: not a regular file (a folder). Default settings are used"}},
      {"folder history", "run-history.json", folder, {"run", "one"}, 0, ran, {"(a folder). This run was not recorded"}},
      {"link loop history",
       "run-history.json",
       loop,
       {"run", "one"},
       0,
       ran,
       {"run-history.json: cannot be read: Too many levels of symbolic links. This run was not recorded"}},
      {"300 MB history",
       "run-history.json",
       huge,
       {"run", "one"},
       0,
       ran,
       {"run-history.json: cannot be read: larger than 256 MB. This run was not recorded"}},
      {"100,000 levels of workflows",
       "workflows.json",
       text(testing::deeplyNestedWorkflowsJSON(100'000)),
       {"run"},
       1,
       "",
       {"Error: ",
        "workflows.json: damaged: The given data was not valid JSON. Arrays and dictionaries are nested more "
        "than 512 levels deep",
        "The file is left unchanged.\n"}},
      {"100,000 levels of history",
       "run-history.json",
       text(deepHistory),
       {"run", "one"},
       0,
       ran,
       {"run-history.json: damaged: The given data was not valid JSON.", "It was kept as run-history.damaged-"},
       true},
      {"history with a NUL between two halves, run",
       "run-history.json",
       text(historyWithANulInside()),
       {"run", "one"},
       0,
       ran,
       {"run-history.json: damaged: The given data was not valid JSON. A NUL byte follows the value at byte ",
        "It was kept as run-history.damaged-"},
       true},
      {"history with a NUL between two halves, status",
       "run-history.json",
       text(historyWithANulInside()),
       {"status"},
       1,
       "",
       {"Error: ", "run-history.json: damaged: The given data was not valid JSON. A NUL byte follows the value",
        "The file is left unchanged.\n"}},
      {"workflows with a NUL after the array",
       "workflows.json",
       text("[]" + std::string(1, '\0') + "[]"),
       {"list"},
       1,
       "",
       {"workflows.json: damaged: The given data was not valid JSON. A NUL byte follows the value at byte 2"}},
      {"settings with a NUL after the object",
       "settings.json",
       text(platform::writeJson(FlowAppSettings::defaults().toJSON()) + std::string(1, '\0') + "{}"),
       {"run", "one"},
       0,
       ran,
       {"settings.json: damaged: The given data was not valid JSON. A NUL byte follows the value",
        "Default settings are used; the file is left unchanged."}},
      {"invalid UTF-8 workflows",
       "workflows.json",
       text("[{\"name\":\"Caf\xE9\"}]"),
       {"list"},
       1,
       "",
       {"workflows.json: damaged: The given data was not valid JSON."}},
      {"invalid UTF-8 settings",
       "settings.json",
       text("{\"x\":\"Caf\xE9\"}"),
       {"run", "one"},
       0,
       ran,
       {"settings.json: damaged", "Default settings are used; the file is left unchanged."}},
      {"link to nowhere, workflows",
       "workflows.json",
       nowhere,
       {"list"},
       1,
       "",
       {"Error: ", "workflows.json: cannot be read: it is a symbolic link to ",
        "gone/workflows.json, which does not exist. The file is left unchanged.\n"}},
      {"link to nowhere, workflows, run",
       "workflows.json",
       nowhere,
       {"run"},
       1,
       "",
       {"Error: ", "workflows.json: cannot be read: it is a symbolic link to "}},
      {"link to nowhere, settings",
       "settings.json",
       nowhere,
       {"run", "one"},
       0,
       ran,
       {"settings.json: cannot be read: it is a symbolic link to ",
        "gone/settings.json, which does not exist. Default settings are used; the file is left unchanged."}},
      {"link to nowhere, history",
       "run-history.json",
       nowhere,
       {"status"},
       1,
       "",
       {"Error: ", "run-history.json: cannot be read: it is a symbolic link to "}},
      {"link to nowhere, history, run",
       "run-history.json",
       nowhere,
       {"run", "one"},
       0,
       ran,
       {"run-history.json: cannot be read: it is a symbolic link to ",
        "gone/run-history.json, which does not exist. This run was not recorded; the file is left unchanged."}},
      {"symbolic link to a good file",
       "workflows.json",
       [](const fs::path& file, const fs::path& elsewhere) { fs::create_symlink(elsewhere / file.filename(), file); },
       {"list"},
       0,
       "[ON ] One (one) \u2014 1 step(s)\n",
       {}},
  };
  if (geteuid() != 0) {
    cases.push_back({"unreadable history",
                     "run-history.json",
                     [](const fs::path& file, const fs::path&) {
                       testsupport::writeText(file, "[]");
                       fs::permissions(file, fs::perms::none);
                     },
                     {"run", "one"},
                     0,
                     ran,
                     {"run-history.json: cannot be read: Permission denied."}});
  }

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(storeFolder());
    testsupport::TempDir elsewhere;
    save({flow("One", {shellStep("s", "true")})});
    const fs::path file = storeFolder() / c.file;
    if (fs::exists(file)) fs::rename(file, elsewhere / c.file);  // the good file, out of the way
    c.make(file, elsewhere.path());
    const auto before = snapshot(storeFolder());
    const auto beforeElsewhere = snapshot(elsewhere.path());

    const Outcome o = zivuzove(c.arguments);
    EXPECT_EQ(o.status, c.status) << o.err;
    if (c.out == ran) {
      EXPECT_TRUE(o.out.starts_with(ran)) << o.out;
    } else {
      EXPECT_EQ(o.out, c.out);
    }
    for (const auto& error : c.errors) EXPECT_NE(o.err.find(error), std::string::npos) << o.err;
    if (c.errors.empty()) {
      EXPECT_EQ(o.err, "");
    }
    EXPECT_TRUE(platform::text::isValidUTF8(o.err)) << o.err;

    auto after = snapshot(storeFolder());
    EXPECT_EQ(snapshot(elsewhere.path()), beforeElsewhere);
    if (c.setAside) {
      const auto aside = std::find_if(after.begin(), after.end(),
                                      [](const auto& e) { return e.first.starts_with("run-history.damaged-"); });
      ASSERT_NE(aside, after.end());
      EXPECT_EQ(aside->second, before.at(c.file));
      after.erase(aside);
      EXPECT_EQ(store().loadHistory().size(), 1u);
      after[c.file] = before.at(c.file);
    }
    // A run that could read the history records itself in it, as it should.
    for (const char* created : {"run-history.lock", "run-history.json"})
      if (!before.contains(created)) after.erase(created);
    EXPECT_EQ(after, before);
    std::error_code ec;
    if (fs::is_regular_file(fs::symlink_status(file, ec))) fs::permissions(file, fs::perms::owner_all);
  }
}

// A history kept with the user's dotfiles, a link to a file not made yet: status
// names it, as it cannot tell it from a disk not mounted, and a run makes the
// file there, through the link.
TEST_F(CLI, ARunRecordsThroughALinkToAHistoryNotMadeYet) {
  save({flow("One", {shellStep("s", "true")})});
  testsupport::TempDir dotfiles;
  const fs::path kept = dotfiles.path() / "run-history.json";
  fs::create_symlink(kept, storeFolder() / "run-history.json");

  const Outcome status = zivuzove({"status"});
  EXPECT_EQ(status.status, 1);
  EXPECT_NE(status.err.find("run-history.json: cannot be read: it is a symbolic link to " + kept.string() +
                            ", which does not exist"),
            std::string::npos)
      << status.err;

  const Outcome ran = zivuzove({"run", "one"});
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(ran.err, "");
  EXPECT_TRUE(fs::is_symlink(storeFolder() / "run-history.json"));
  EXPECT_TRUE(fs::is_regular_file(kept));
  EXPECT_EQ(store().loadHistory().size(), 1u);
}

// A store folder, or the Tarnhouse folder above it, that is a link to a disk
// not mounted is no empty store: list and status name the link and fail, while
// a user who has no store folder yet still sees an empty store.
TEST_F(CLI, AStoreFolderThatIsALinkLeadingNowhereIsNamed) {
  const fs::path gone = home.home() / "unmounted" / "disk";
  for (const fs::path& link : {storeFolder(), storeFolder().parent_path()}) {
    SCOPED_TRACE(link);
    fs::remove_all(home.dataHome() / "Tarnhouse");
    fs::create_directories(link.parent_path());
    fs::create_symlink(gone, link);
    for (const std::string command : {"list", "status"}) {
      const Outcome o = zivuzove({command});
      EXPECT_EQ(o.status, 1) << command;
      EXPECT_EQ(o.out, "") << command;
      EXPECT_NE(o.err.find("workflows.json: cannot be read: its folder " + link.string() + " is a symbolic link to " +
                           gone.string() + ", which does not exist"),
                std::string::npos)
          << o.err;
    }
    EXPECT_FALSE(fs::exists(home.home() / "unmounted"));
  }
  fs::remove_all(home.dataHome() / "Tarnhouse");
  fs::create_directories(storeFolder().parent_path());
  const Outcome fresh = zivuzove({"list"});
  EXPECT_EQ(fresh.status, 0);
  EXPECT_EQ(fresh.out, "No workflows saved in ZivuZove.\n");
  EXPECT_EQ(fresh.err, "");
}

// The kit's preferences file, which a run reads for the interface language of
// a failed AI step's message, in any hostile or damaged form: the run ends and
// is recorded with the default preferences, says which file it could not use
// and why, and leaves the file as it was.
TEST_F(CLIProcess, AHostilePreferencesFileNeitherHoldsUpNorAbortsARunOfAnAIStep) {
  testsupport::TestHttpServer model;
  model.on("POST", "/api/chat", testsupport::TestHttpReply{.status = 503, .body = "busy"});
  FlowAppSettings settings;
  settings.aiConfig = tarnkit::TarnAIConfig(tarnkit::TarnAIProvider::ollamaLocal, model.url("/api/chat"));
  ASSERT_TRUE(store().saveSettings(settings));
  save({flow("One", {FlowActionStep::make({.name = "ask",
                                           .kind = Kind::LocalAI{.systemPrompt = "s", .userPromptTemplate = "u"},
                                           .timeoutSeconds = 30})})});
  const fs::path preferences = home.configHome() / "com.tarnhouse.zivuzove.json";
  fs::create_directories(preferences.parent_path());
  const auto text = [&](std::string content) { return [&, content] { testsupport::writeText(preferences, content); }; };
  const struct {
    const char* name;
    std::function<void()> make;
    const char* problem;
  } cases[] = {
      {"FIFO", [&] { ASSERT_EQ(mkfifo(preferences.c_str(), 0600), 0); }, "cannot be read: not a regular file (a FIFO)"},
      {"link to /dev/zero", [&] { fs::create_symlink("/dev/zero", preferences); },
       "cannot be read: not a regular file (a character device)"},
      {"folder", [&] { fs::create_directories(preferences / "x"); }, "cannot be read: not a regular file (a folder)"},
      {"loop of links", [&] { fs::create_symlink(preferences.filename(), preferences); },
       "cannot be read: Too many levels of symbolic links"},
      {"1 GB file",
       [&] {
         testsupport::writeText(preferences, "{");
         fs::resize_file(preferences, std::uintmax_t{1} << 30);  // sparse
       },
       "cannot be read: larger than 4 MB"},
      // Turkish asked for, but the file does not read: the messages are English,
      // and that is said.
      {"bytes after the object", text("{\"com.tarnhouse.preferredLanguage\": \"tr\"} x"),
       "damaged: The given data was not valid JSON."},
      {"broken object", text("{nope"), "damaged: The given data was not valid JSON."},
      {"array", text("[\"tr\"]"), "damaged: Expected to decode Dictionary but found an array instead."},
  };
  std::size_t recorded = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(preferences);
    c.make();
    const auto before = fs::symlink_status(preferences).type();
    const std::string contents =
        before == fs::file_type::regular && fs::file_size(preferences) < 1024 ? testsupport::readText(preferences) : "";
    const Outcome o = zivuzoveProcess({"run", "one"});
    EXPECT_EQ(o.status, 1) << o.err;
    EXPECT_TRUE(o.out.starts_with("Workflow 'One' finished with status failed")) << o.out << o.err;
    EXPECT_EQ(store().loadHistory().size(), ++recorded);  // the run is recorded
    EXPECT_NE(o.err.find(preferences.string() + ": " + c.problem), std::string::npos) << o.err;
    EXPECT_NE(o.err.find(". Default preferences are used"), std::string::npos) << o.err;
    EXPECT_EQ(fs::symlink_status(preferences).type(), before);
    if (!contents.empty()) {
      EXPECT_EQ(testsupport::readText(preferences), contents);
    }
  }
}

// A name from a Latin-1 folder reaches a step's output and a dry run's text;
// the history stays valid JSON and keeps every record.
TEST_F(CLI, HistoryStaysReadableAfterARunWithALatin1FolderName) {
  testsupport::TempDir work;
  const fs::path latin1 = work.path() / "Caf\xE9";
  fs::create_directories(latin1);
  testsupport::ScopedEnv folderName("LATIN1_FOLDER", latin1.string());
  auto w = flow("Latin", {shellStep("List", "ls")});
  std::get<Kind::ShellScript>(w.steps[0].kind.value).workingDirectory = work.path().string();
  w.steps.push_back(FlowActionStep::make(
      {.name = "Folder", .kind = Kind::FileCreateSubfolder{.pathTemplate = "{{env.LATIN1_FOLDER}}/new"}}));
  save({w});

  EXPECT_EQ(zivuzove({"run", "latin"}).status, 0);
  EXPECT_EQ(zivuzove({"run", "latin", "--dry-run"}).status, 0);
  const std::string written = testsupport::readText(store().historyURL());
  EXPECT_TRUE(platform::text::isValidUTF8(written));
  const auto history = store().loadHistory();
  ASSERT_EQ(history.size(), 2u);
  EXPECT_EQ(history[1].stepResults[0].output, "Caf\uFFFD");
  EXPECT_NE(history[0].stepResults[1].output.find("Caf\uFFFD/new"), std::string::npos)
      << history[0].stepResults[1].output;
  for (const auto& entry : fs::directory_iterator(storeFolder()))
    EXPECT_FALSE(entry.path().filename().string().starts_with("run-history.damaged-")) << entry.path();
}

// The history keeps a capped copy of a loud step's output; the next step still
// gets all of it.
TEST_F(CLI, HistoryCapsStepOutputButTheNextStepGetsItWhole) {
  save({flow("Loud", {shellStep("Print", "head -c 100000 /dev/zero | tr '\\0' x"),
                      shellStep("Count", "print -r -- ${#ZIVUZOVE_PREV_OUTPUT}")})});
  const auto o = zivuzove({"run", "loud"});
  EXPECT_EQ(o.status, 0) << o.out << o.err;
  EXPECT_TRUE(o.out.ends_with("  [ok] Count: 100000\n")) << o.out.substr(o.out.size() - 100);
  const auto history = store().loadHistory();
  ASSERT_EQ(history.size(), 1u);
  const std::string marker = "\n\u2026 [output cut: 100000 bytes in all]";
  EXPECT_EQ(history[0].stepResults[0].output,
            std::string(FlowPersistenceStore::maxStoredOutputBytes - marker.size(), 'x') + marker);
  EXPECT_EQ(history[0].stepResults[1].output, "100000");
}

// A shell that has exited ends its step with its own status and output, though
// something it left in the background still holds its output open; what it
// left keeps running.
TEST_F(CLI, AShellThatLeavesAProcessInTheBackgroundEndsItsStepAtOnce) {
  const fs::path pid = home.home() / "background";
  save({flow("Server", {shellStep("Start", "echo hi; sleep 300 & echo $! > '" + pid.string() + "'", 20)})});
  const auto o = zivuzove({"run", "server"});
  pid_t background = 0;
  std::ifstream(pid) >> background;
  const bool running = background > 0 && testsupport::isProcessRunning(background);
  if (background > 0) ::kill(background, SIGKILL);
  EXPECT_EQ(o.status, 0) << o.out;
  EXPECT_TRUE(o.out.ends_with("  [ok] Start: hi\n")) << o.out;
  EXPECT_TRUE(running) << "the step ended what its script started";
}

// Plain output shows the control characters that names, outputs and errors
// hold, as text: none reaches the terminal as a command or fakes a line. JSON
// keeps them exact.
TEST_F(CLI, PlainOutputShowsControlCharactersAndJSONKeepsThemExact) {
  const std::string name = "Tidy\x1b[2J\r\n[ON ] Fake";
  save({flow(name, {shellStep("Say\x07", "printf 'line one\\n\\033]52;c;ZXZpbA==\\007\\tend\\r\\nlast'"),
                    shellStep("Fail\x1b[31m", "printf 'bad\\033[0m' >&2; exit 3")})});

  const auto list = zivuzove({"list"});
  EXPECT_EQ(list.out, "[ON ] Tidy\\x1b[2J\\x0d\\x0a[ON ] Fake (tidy-2j-on-fake) \u2014 2 step(s)\n");
  const auto run = zivuzove({"run", "tidy"});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.out.starts_with("Workflow 'Tidy\\x1b[2J\\x0d\\x0a[ON ] Fake' finished with status partialSuccess"))
      << run.out;
  EXPECT_NE(run.out.find("\n  [ok] Say\\x07: line one\n    \\x1b]52;c;ZXZpbA==\\x07\tend\\x0d\n    last\n"),
            std::string::npos)
      << run.out;
  EXPECT_TRUE(run.out.ends_with("\n  [failed] Fail\\x1b[31m: bad\\x1b[0m\n")) << run.out;
  for (const auto& printed : {list.out, run.out}) {
    EXPECT_EQ(printed.find_first_of("\x1b\x07\r"), std::string::npos) << printed;
  }
  const auto missing = zivuzove({"run", "x\x1b]0;title\x07"});
  EXPECT_EQ(missing.err, "Error: Workflow 'x\\x1b]0;title\\x07' not found.\n");

  const auto json = zivuzove({"list", "--json"});
  EXPECT_EQ(platform::parseJson(json.out)["workflows"][0]["name"], name);
  const auto runJSON = platform::parseJson(zivuzove({"run", "tidy", "--json"}).out);
  EXPECT_EQ(runJSON["workflowName"], name);
}

// What a step prints is the step's, however it begins: its lines after the
// first are indented under it, so that none starts where a step line (two
// blanks and "[") or the summary starts. The history and `--json` keep it exact.
TEST_F(CLIProcess, AStepsOutputCannotPassForTheReportsLines) {
  const std::string forged =
      "first\n  [ok] forged: fine\nWorkflow Other finished with status succeeded (1 ms, 1 step(s)).\n"
      "[failed] x\n\n\t  [ok] tabbed\n   [ok] three";
  save({flow("Forger", {shellStep("Print", "printf '%s' \"$FORGED\""),
                        shellStep("Fail", "printf 'oops\\n  [ok] from stderr\\n' >&2; exit 1")})});
  const testsupport::ScopedEnv text{"FORGED", forged};

  const auto o = zivuzoveProcess({"run", "forger"});
  EXPECT_EQ(o.status, 1) << o.err;
  std::vector<std::string> lines;
  std::istringstream in(o.out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(lines[0].starts_with("Workflow 'Forger' finished with status partialSuccess")) << o.out;
  std::vector<std::string> steps;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (lines[i].starts_with("  [")) {
      steps.push_back(lines[i]);
    } else {
      EXPECT_TRUE(lines[i].starts_with("    ")) << "line " << i << " of\n" << o.out;
    }
  }
  EXPECT_EQ(steps, (std::vector<std::string>{"  [ok] Print: first", "  [failed] Fail: oops"})) << o.out;
  EXPECT_TRUE(
      o.out.ends_with("\n  [ok] Print: first\n      [ok] forged: fine\n"
                      "    Workflow Other finished with status succeeded (1 ms, 1 step(s)).\n"
                      "    [failed] x\n    \n    \t  [ok] tabbed\n       [ok] three\n"
                      "  [failed] Fail: oops\n      [ok] from stderr\n"))
      << o.out;

  const auto history = store().loadHistory();
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].stepResults.at(0).output, forged);
  EXPECT_EQ(history[0].stepResults.at(1).errorMessage, "oops\n  [ok] from stderr");
  const auto json = zivuzoveProcess({"run", "forger", "--json"});
  EXPECT_EQ(json.out.find('\n'), json.out.size() - 1) << json.out;
}

// A tab or a direction control in a name would make it look like another (an
// override before "txt.exe" shows it as "exe.txt"): `list`, a run and its errors
// show them as text. A step's output keeps its tabs and lines; `--json` keeps
// every name exact.
TEST_F(CLIProcess, NamesShowTabsAndDirectionControlsAsText) {
  const std::string name = "Report\t\u202etxt.exe";
  save({flow(name, {shellStep("Step\t\u2067x\u2069", "printf 'a\\tb\\nc\\n'")}), flow("Other \u202eB", {}),
        flow("Other \u202eC", {})});

  const auto list = zivuzoveProcess({"list"});
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(list.out, "[ON ] Report\\x09\\u202etxt.exe (" + FlowTemplateEngine::slugify(name) +
                          ") \u2014 1 step(s)\n[ON ] Other \\u202eB (other-b) \u2014 0 step(s)\n"
                          "[ON ] Other \\u202eC (other-c) \u2014 0 step(s)\n");
  const auto run = zivuzoveProcess({"run", "report"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(run.out.starts_with("Workflow 'Report\\x09\\u202etxt.exe' finished with status succeeded")) << run.out;
  EXPECT_TRUE(run.out.ends_with("\n  [ok] Step\\x09\\u2067x\\u2069: a\tb\n    c\n")) << run.out;
  const auto several = zivuzoveProcess({"run", "other"});
  EXPECT_NE(several.err.find("running the first, 'Other \\u202eB'. It also matches 'Other \\u202eC'."),
            std::string::npos)
      << several.err;
  const auto missing = zivuzoveProcess({"run", "x\t\u2066y"});
  EXPECT_EQ(missing.err, "Error: Workflow 'x\\x09\\u2066y' not found.\n");
  for (const auto& printed : {list.out, run.out.substr(0, run.out.find('\n')), several.err, missing.err}) {
    EXPECT_EQ(printed.find('\t'), std::string::npos) << printed;
    for (const char* control : {"\u202e", "\u2066", "\u2067", "\u2069"})
      EXPECT_EQ(printed.find(control), std::string::npos) << printed;
  }

  EXPECT_EQ(platform::parseJson(zivuzoveProcess({"list", "--json"}).out)["workflows"][0]["name"], name);
  EXPECT_EQ(platform::parseJson(zivuzoveProcess({"run", "report", "--json"}).out)["workflowName"], name);
}

// A run that cannot be recorded says so on standard error, naming the file that
// could not be written and why, and keeps its own exit status. The faults hold
// for root too: a file-size limit for a full disk, the immutable attribute.
TEST_F(CLI, ARunThatCannotBeRecordedSaysWhichFileAndWhy) {
  save({flow("One", {shellStep("s", "true")})});
  ASSERT_EQ(zivuzove({"run", "one"}).status, 0);
  const std::string history = store().historyURL().string();
  const std::string lock = (storeFolder() / "run-history.lock").string();
  const std::string notRecorded = ". This run was not recorded; the file is left unchanged.\n";
  const std::string denied = geteuid() == 0 ? "Operation not permitted" : "Permission denied";
  struct Case {
    std::string name;
    std::function<std::unique_ptr<testsupport::ScopedUnwritable>()> make;
    std::string err;  // empty: the fault does not bind here
  };
  const std::vector<Case> cases = {
      {"read-only folder", [&] { return std::make_unique<testsupport::ScopedUnwritable>(storeFolder()); },
       "Warning: " + history + ": cannot be written: " + denied + notRecorded},
      {"read-only history", [&] { return std::make_unique<testsupport::ScopedUnwritable>(store().historyURL()); },
       geteuid() == 0 ? "Warning: " + history + ": cannot be written: Operation not permitted" + notRecorded : ""},
      {"lock that is a folder",
       [&] {
         fs::remove(lock);
         fs::create_directories(lock);
         return nullptr;
       },
       "Warning: " + lock +
           ": cannot be opened: Is a directory. This run was not recorded; run-history.json is left unchanged.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.err.empty()) continue;  // a file its owner may not write is still replaced by a rename
    const std::string before = testsupport::readText(store().historyURL());
    Outcome o;
    {
      const auto fault = c.make();
      if (fault && !fault->binds()) continue;  // root, on a file system without the immutable attribute
      o = zivuzove({"run", "one"});
    }
    EXPECT_EQ(o.status, 0);
    EXPECT_TRUE(o.out.starts_with("Workflow 'One' finished with status succeeded")) << o.out;
    EXPECT_EQ(o.err, c.err);
    EXPECT_EQ(testsupport::readText(store().historyURL()), before);
    fs::remove_all(lock);
  }

  Outcome full;
  {
    testing::ScopedFileSizeLimit disk(0);
    full = zivuzove({"run", "one"});
  }
  EXPECT_EQ(full.status, 0);
  EXPECT_EQ(full.err, "Warning: " + history + ": cannot be written: File too large" + notRecorded);
  EXPECT_EQ(store().loadHistory().size(), 1u);
}

// A workflow whose one step asks the ZivuZove app to run another workflow.
FlowWorkflow askingZivuZove() {
  return flow("Self",
              {FlowActionStep::make({.name = "Ask ZivuZove",
                                     .kind = Kind::SuiteIPC{.targetApp = tarnkit::TarnSuiteApp::zivuZove,
                                                            .command = tarnkit::TarnSuiteCommandKind::flowRunWorkflow,
                                                            .targetName = "Other"}})});
}

// The command itself is named like the ZivuZove app; it must not take itself for
// the running app and leave a command file that nobody will read.
TEST_F(CLIProcess, TheCommandIsNotItsOwnRunningApp) {
  save({askingZivuZove()});
  const auto o = zivuzoveProcess({"run", "self"});
  EXPECT_EQ(o.status, 1) << o.out;
  EXPECT_NE(o.out.find("[failed] Ask ZivuZove:"), std::string::npos) << o.out;
  EXPECT_FALSE(fs::exists(home.dataHome() / "Tarnhouse/SuiteTelemetry/Commands")) << "a command file was left";
}

// Nor is any other process started from a program named like the command: a
// second `zivuzove run`, or a copy of another program under that name.
TEST_F(CLI, AProcessNamedLikeTheCommandIsNotTheRunningApp) {
  const fs::path program = home.home() / "bin" / "zivuzove";
  fs::create_directories(program.parent_path());
  fs::copy_file("/bin/sleep", program);
  std::string path = program.string(), seconds = "60";
  char* argv[] = {path.data(), seconds.data(), nullptr};
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ), 0);
  const bool listed = testsupport::eventually(
      [&] {
        const auto running = platform::RunningApplications::read(pid);
        return running && running->executableURL == program;
      },
      20s);
  save({askingZivuZove()});
  const auto o = zivuzove({"run", "self"});
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);

  ASSERT_TRUE(listed);
  EXPECT_EQ(o.status, 1) << o.out;
  EXPECT_NE(o.out.find("[failed] Ask ZivuZove:"), std::string::npos) << o.out;
  EXPECT_FALSE(fs::exists(home.dataHome() / "Tarnhouse/SuiteTelemetry/Commands")) << "a command file was left";
}

// On a full disk a damaged history is kept aside but no new one can be written:
// the warning says what happened, not what was meant to.
TEST_F(CLI, ADamagedHistoryOnAFullDiskIsReportedAsNotReplaced) {
  save({flow("One", {shellStep("s", "true")})});
  testsupport::writeText(store().historyURL(), "{ damaged");
  Outcome o;
  {
    testing::ScopedFileSizeLimit full(0);
    o = zivuzove({"run", "one"});
  }
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.err.find(": damaged: The given data was not valid JSON."), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("It was kept as run-history.damaged-"), std::string::npos) << o.err;
  EXPECT_TRUE(o.err.ends_with(". This run was not recorded: the new file cannot be written: File too large.\n"))
      << o.err;
  EXPECT_EQ(o.err.find("a new file was written"), std::string::npos) << o.err;
  EXPECT_FALSE(fs::exists(store().historyURL()));
}

// The data-changed notice reaches other processes on the session bus.
TEST(CLIDesktop, RunPostsDataChangedNotice) {
  testsupport::IsolatedHome home;
  ASSERT_TRUE(FlowPersistenceStore(home.dataHome() / "Tarnhouse" / "ZivuZove")
                  .saveWorkflows({flow("One", {shellStep("s", "true")})}));
  std::atomic<int> notices{0};
  auto token = platform::DistributedNotificationCenter::defaultCenter().addObserver(
      "com.tarnhouse.suite.datachanged.zivuzove", [&](const platform::Notification&) { ++notices; });
  std::atomic<bool> finished{false};
  std::jthread child([&] {
    tarnkit::TarnProcessRunner::run({.executable = ZIVUZOVE_EXECUTABLE, .arguments = {"run", "--dry-run"}});
    // The notice may still be on its way; give it a moment before giving up.
    platform::MainQueue::postAfter(std::chrono::seconds(2), [&] { finished = true; });
  });
  platform::MainQueue::runUntil([&] { return notices > 0 || finished.load(); });
  platform::DistributedNotificationCenter::defaultCenter().removeObserver(token);
  EXPECT_EQ(notices, 1);
}

// On a session bus the run posts its data-changed notice over the bus socket, and
// still does not load GLib.
TEST(CLIDesktop, ARunOnTheSessionBusDoesNotLoadGLib) {
  testsupport::IsolatedHome home;
  ASSERT_TRUE(FlowPersistenceStore(home.dataHome() / "Tarnhouse" / "ZivuZove").saveWorkflows({quietShellFlow()}));
  int status = -1;
  const std::string log = loaderLog(home.home() / "loader", [&] {
    status =
        tarnkit::TarnProcessRunner::run({.executable = ZIVUZOVE_EXECUTABLE, .arguments = {"run", "quiet"}}).exitCode;
  });
  EXPECT_EQ(status, 0);
  ASSERT_NE(log.find("libc.so.6"), std::string::npos) << "the loader wrote no log";
  EXPECT_EQ(log.find("libglib-2.0"), std::string::npos) << log;
}

// A clipboard step hops to the main queue; the command runs the engine on its main
// thread, which must do that work itself rather than wait for another.
TEST(CLIDesktop, ClipboardStepRunsThroughTheCommand) {
  testsupport::ClipboardTestLock lock;
  testsupport::IsolatedHome home;
  const auto copy =
      FlowActionStep::make({.name = "Copy", .kind = Kind::CopyToClipboard{.textTemplate = "from {{workflow.name}}"}});
  ASSERT_TRUE(FlowPersistenceStore(home.dataHome() / "Tarnhouse" / "ZivuZove").saveWorkflows({flow("Copy", {copy})}));
  auto result = tarnkit::TarnProcessRunner::run({.executable = ZIVUZOVE_EXECUTABLE, .arguments = {"run", "copy"}});
  EXPECT_EQ(result.exitCode, 0) << result.stdoutString();
  EXPECT_NE(result.stdoutString().find("  [ok] Copy:"), std::string::npos) << result.stdoutString();
  EXPECT_EQ(testsupport::commandOutput("xclip -o -selection clipboard 2>/dev/null"), "from Copy");
}

// Ctrl-C (or SIGTERM, SIGHUP) while a step runs: the step's processes end, the run is recorded as
// cancelled, and the command ends by that signal.
// Starts `zivuzove run` with its standard output thrown away; -1 when it cannot.
pid_t startRun() {
  std::string program = ZIVUZOVE_EXECUTABLE, command = "run";
  char* argv[] = {program.data(), command.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

TEST_F(CLIProcess, InterruptEndsTheStepAndRecordsACancelledRun) {
  const fs::path ready = home.home() / "ready";
  const fs::path after = home.home() / "after";
  save({flow("Long", {shellStep("Wait", "sleep 30 & echo $$ $! > '" + ready.string() + ".tmp'; mv '" + ready.string() +
                                            ".tmp' '" + ready.string() + "'; wait; touch '" + after.string() + "'")})});

  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    fs::remove(ready);
    const pid_t pid = startRun();
    ASSERT_GT(pid, 0);

    ASSERT_TRUE(testsupport::eventually([&] { return fs::exists(ready); }, 20s));
    pid_t shell = 0, sleeper = 0;
    std::ifstream(ready) >> shell >> sleeper;
    ASSERT_TRUE(testsupport::isProcessRunning(shell) && testsupport::isProcessRunning(sleeper));

    ASSERT_EQ(::kill(pid, signal), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << signal;
    EXPECT_EQ(WTERMSIG(status), signal);
    EXPECT_FALSE(testsupport::isProcessRunning(shell)) << signal;
    EXPECT_FALSE(testsupport::isProcessRunning(sleeper)) << signal;
    EXPECT_FALSE(fs::exists(after));

    auto history = store().loadHistory();
    ASSERT_FALSE(history.empty());
    EXPECT_EQ(history[0].status, FlowRunStatus::cancelled);
    ASSERT_EQ(history[0].stepResults.size(), 1u);
    EXPECT_EQ(history[0].stepResults[0].errorMessage, "Cancelled");
  }
  EXPECT_EQ(store().loadHistory().size(), 3u);
}

// The status the front end returns is the process's exit status, and its output
// goes to the process's own streams.
TEST_F(CLIProcess, ExitStatusAndStreamsReachTheShell) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string out, err;
  } cases[] = {
      {{}, 0, help, ""},
      {{"frob"}, 2, "", "Error: Unknown command 'frob'. Run `zivuzove --help`.\n"},
      {{"run"}, 1, "", "Error: No workflows configured in ZivuZove.\n"},
      {{"run", "--json"},
       1,
       "{\"error\":\"No workflows configured in ZivuZove.\",\"ok\":false,"
       "\"summary\":\"No workflows configured in ZivuZove.\"}\n",
       ""},
  };
  for (const auto& c : cases) {
    const auto o = zivuzoveProcess(c.arguments);
    EXPECT_EQ(o.status, c.status) << (c.arguments.empty() ? "" : c.arguments[0]);
    EXPECT_EQ(o.out, c.out);
    EXPECT_EQ(o.err, c.err);
  }
}

// ---- what was typed --------------------------------------------------------------

// A workflow whose one shell step leaves `marker` behind, so a test sees whether
// it ran for real.
FlowWorkflow marking(std::string name, const fs::path& marker, bool enabled = true) {
  return flow(std::move(name), {shellStep("Mark", "touch '" + marker.string() + "'")}, enabled);
}

// A mistyped flag or a second name must not run anything, a dry run least of all
// for real: the command names what it does not know and ends with 2.
TEST_F(CLIProcess, ARunRefusesArgumentsItDoesNotKnowBeforeAnythingRuns) {
  const fs::path marker = home.home() / "ran";
  save({marking("hello", marker)});
  const struct {
    std::vector<std::string> arguments;
    std::string named;
  } refused[] = {
      {{"run", "hello", "--dryrun"}, "'--dryrun'"},
      {{"run", "hello", "--dry_run"}, "'--dry_run'"},
      {{"run", "hello", "-n"}, "'-n'"},
      {{"run", "hello", "--JSON"}, "'--JSON'"},
      {{"run", "hello", "--dry-run=false"}, "'--dry-run=false'"},
      {{"run", "--dryrun", "hello"}, "'--dryrun'"},
      {{"run", "hello", "nosuch"}, "'nosuch'"},
      {{"run", "hello", "--dry-run", "nosuch"}, "'nosuch'"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.arguments[2]);
    const auto o = zivuzoveProcess(c.arguments);
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.out, "");
    EXPECT_TRUE(o.err.starts_with("Error: ")) << o.err;
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
    EXPECT_NE(o.err.find(c.named), std::string::npos) << o.err;
    EXPECT_FALSE(fs::exists(marker));
  }
  const auto json = zivuzoveProcess({"run", "hello", "--dryrun", "--json"});
  EXPECT_EQ(json.status, 2);
  EXPECT_EQ(json.err, "");
  const auto document = platform::parseJson(json.out);
  EXPECT_EQ(document["ok"], false);
  EXPECT_NE(document["error"].get<std::string>().find("'--dryrun'"), std::string::npos) << json.out;

  for (const auto& arguments : std::vector<std::vector<std::string>>{
           {"run", "--help"}, {"run", "-h"}, {"run", "hello", "--help"}, {"run", "--json", "-h"}}) {
    const auto o = zivuzoveProcess(arguments);
    EXPECT_EQ(o.status, 0) << arguments[1];
    EXPECT_EQ(o.out, help);
    EXPECT_EQ(o.err, "");
  }
  EXPECT_FALSE(fs::exists(marker));
  EXPECT_FALSE(fs::exists(store().historyURL())) << "a refused command recorded a run";

  EXPECT_EQ(zivuzoveProcess({"run", "hello", "--dry-run"}).status, 0);
  EXPECT_FALSE(fs::exists(marker));
  EXPECT_EQ(zivuzoveProcess({"run", "--force", "hello", "--json"}).status, 0);
  EXPECT_TRUE(fs::exists(marker));
}

// "--" ends the options of `run`: after it every argument is a name, so that a
// workflow whose name begins with "-" runs by it (and "--json" there is a name,
// which sets no JSON mode). Without it, such a name is still an unknown option.
TEST_F(CLIProcess, TwoDashesEndTheOptionsOfRun) {
  const fs::path hello = home.home() / "hello", dashed = home.home() / "dashed", json = home.home() / "json";
  save({marking("hello", hello), marking("-x", dashed), marking("--json", json)});
  const struct {
    std::vector<std::string> arguments;
    int status;
    std::string chosen;  // empty: nothing runs
    std::optional<fs::path> marked;
    bool jsonOutput = false;
  } cases[] = {
      {{"run", "--", "-x"}, 0, "-x", dashed},
      {{"run", "--force", "--", " -x "}, 0, "-x", dashed},
      {{"run", "--dry-run", "--", "-x"}, 0, "-x", std::nullopt},
      {{"run", "--json", "--", "-x"}, 0, "-x", dashed, true},
      {{"run", "--", "--json"}, 0, "--json", json},
      {{"run", "--"}, 0, "hello", hello},                // no name: the first enabled workflow
      {{"run", "--", "--", "-x"}, 2, "", std::nullopt},  // the second "--" is a name
      {{"run", "-x"}, 2, "", std::nullopt},
      {{"run", "--", "-x", "--dry-run"}, 2, "", std::nullopt},  // a second name
  };
  for (const auto& c : cases) {
    std::string trace;
    for (const auto& argument : c.arguments) trace += argument + " ";
    SCOPED_TRACE(trace);
    for (const auto& marker : {hello, dashed, json}) fs::remove(marker);
    const auto o = zivuzoveProcess(c.arguments);
    EXPECT_EQ(o.status, c.status) << o.out << o.err;
    for (const auto& marker : {hello, dashed, json}) EXPECT_EQ(fs::exists(marker), c.marked == marker);
    if (c.chosen.empty()) {
      EXPECT_EQ(o.out, "");
      EXPECT_TRUE(o.err.starts_with("Error: ")) << o.err;
    } else if (c.jsonOutput) {
      EXPECT_EQ(platform::parseJson(o.out)["workflowName"], c.chosen) << o.out;
    } else {
      EXPECT_EQ(chosenName(o), c.chosen) << o.out << o.err;
    }
  }
  EXPECT_NE(zivuzoveProcess({"run", "-x"}).err.find("a name that begins with '-' follows '--'"), std::string::npos);
  // The other commands read "--json" after "--" as no option either.
  EXPECT_EQ(zivuzoveProcess({"status", "--", "--json"}).out,
            "ZivuZove: 3 workflow(s) (3 enabled), 6 recorded run(s).\n");
  EXPECT_EQ(zivuzoveProcess({"list", "--json", "--"}).out.front(), '{');
}

// Two workflows with one id: each command that reads them names them once on
// standard error and goes on; `run` given the id runs the first of them, and
// the other runs by its name.
TEST_F(CLIProcess, WorkflowsThatShareAnIdAreNamedByEachCommand) {
  const fs::path alpha = home.home() / "alpha", beta = home.home() / "beta";
  const auto first = marking("Alpha", alpha);
  auto second = marking("Beta", beta);
  second.id = first.id;
  save({first, second});
  const std::string id = first.id.string();
  const std::string shared = "Warning: " + store().workflowsURL().string() + ": holds 2 workflows with the id " + id +
                             ": 'Alpha' and 'Beta'. All are read; an id alone picks the first workflow that bears "
                             "it.\n";
  for (const auto& arguments :
       std::vector<std::vector<std::string>>{{"status"}, {"status", "--json"}, {"list"}, {"list", "--json"}}) {
    const auto o = zivuzoveProcess(arguments);
    EXPECT_EQ(o.status, 0) << arguments[0];
    EXPECT_EQ(o.err, shared) << arguments[0];
  }

  const auto byID = zivuzoveProcess({"run", id});
  EXPECT_EQ(byID.status, 0);
  EXPECT_EQ(chosenName(byID), "Alpha");
  EXPECT_TRUE(fs::exists(alpha));
  EXPECT_FALSE(fs::exists(beta));
  EXPECT_EQ(byID.err, shared + "Warning: '" + id +
                          "' matches more than one workflow; running the first, 'Alpha'. It also matches 'Beta' (the "
                          "same id). Give the name exactly as it is written to run another.\n");
  const auto byName = zivuzoveProcess({"run", "Beta", "--json"});
  EXPECT_EQ(byName.status, 0);
  EXPECT_EQ(platform::parseJson(byName.out)["workflowName"], "Beta");
  EXPECT_TRUE(fs::exists(beta));
  EXPECT_EQ(byName.err, shared);
}

// "Backup" names one workflow even when "Backup old photos" comes first; a name
// that only partly matches several runs the first and says which others it met.
TEST_F(CLIProcess, TheWorkflowNamedWinsOverAnEarlierPartialMatch) {
  const fs::path photos = home.home() / "photos", backup = home.home() / "backup", mail = home.home() / "mail";
  const auto first = marking("Backup old photos", photos);
  const auto named = marking("Backup", backup);
  save({first, named, marking("Mail backup", mail)});

  for (const std::string& target : {std::string("Backup"), std::string("BACKUP"), named.id.string()}) {
    SCOPED_TRACE(target);
    fs::remove(backup);
    const auto o = zivuzoveProcess({"run", target});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(chosenName(o), "Backup");
    EXPECT_TRUE(fs::exists(backup));
    EXPECT_FALSE(fs::exists(photos));
    EXPECT_EQ(o.err, "");
  }

  const auto partial = zivuzoveProcess({"run", "backu"});
  EXPECT_EQ(partial.status, 0) << partial.err;
  EXPECT_EQ(chosenName(partial), "Backup old photos");
  EXPECT_TRUE(fs::exists(photos));
  EXPECT_FALSE(fs::exists(mail));
  EXPECT_EQ(partial.err,
            "Warning: 'backu' matches more than one workflow; running the first, 'Backup old photos'. It also "
            "matches 'Backup', 'Mail backup'. Give the whole name, slug or id to run another.\n");
}

// The name as typed wins: of `Clean up` and `clean-up`, each runs by its own
// name in either order, and the id as typed runs its workflow. A target that
// matches several alike (without regard to case, by slug, or as the very same
// name) runs the first of them and names the others, the ones that share the
// chosen name by their id as well.
TEST_F(CLI, TheNameAsTypedWinsAndEveryTieIsNamed) {
  const auto spaced = flow("Clean up", {shellStep("s", "true")});
  const auto hyphened = flow("clean-up", {shellStep("s", "true")});
  const std::string exactTie = ". Give the name exactly as it is written, or the id, to run another.\n";
  for (const bool spacedFirst : {true, false}) {
    SCOPED_TRACE(spacedFirst ? "Clean up first" : "clean-up first");
    save(spacedFirst ? std::vector{spaced, hyphened} : std::vector{hyphened, spaced});
    const std::string first = spacedFirst ? "Clean up" : "clean-up";
    const std::string second = spacedFirst ? "clean-up" : "Clean up";
    for (const auto& [target, chosen] : std::vector<std::pair<std::string, std::string>>{
             {"clean-up", "clean-up"},
             {"Clean up", "Clean up"},
             {" Clean up\n", "Clean up"},
             {hyphened.id.string(), "clean-up"},
             {spaced.id.string(), "Clean up"},
             {platform::text::lowercased(hyphened.id.string()), "clean-up"},
             {hyphened.id.string().substr(0, 8), "clean-up"}}) {
      SCOPED_TRACE(target);
      const auto o = zivuzove({"run", target});
      EXPECT_EQ(o.status, 0) << o.err;
      EXPECT_EQ(chosenName(o), chosen);
      EXPECT_EQ(o.err, "");
    }
    for (const std::string target : {"clean up", "CLEAN-UP", "Clean Up"}) {
      SCOPED_TRACE(target);
      const auto o = zivuzove({"run", target});
      EXPECT_EQ(chosenName(o), first);
      EXPECT_EQ(o.err, "Warning: '" + target + "' matches more than one workflow; running the first, '" + first +
                           "'. It also matches '" + second + "'" + exactTie);
    }
  }

  // The very same name twice: the first runs, and the other is named with the
  // id that reaches it.
  const auto twin = flow("Backup", {shellStep("s", "true")});
  const auto other = flow("Backup", {shellStep("s", "true")});
  save({twin, other, flow("Backup old photos", {shellStep("s", "true")})});
  auto o = zivuzove({"run", "Backup"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(store().loadHistory()[0].workflowID, twin.id);
  EXPECT_EQ(o.err,
            "Warning: 'Backup' matches more than one workflow; running the first, 'Backup'. It also matches "
            "'Backup' (id " +
                other.id.string() + "). Give the id to run another.\n");
  o = zivuzove({"run", "backup"});
  EXPECT_EQ(store().loadHistory()[0].workflowID, twin.id);
  EXPECT_EQ(o.err,
            "Warning: 'backup' matches more than one workflow; running the first, 'Backup'. It also matches "
            "'Backup' (id " +
                other.id.string() + ")" + exactTie);
  o = zivuzove({"run", other.id.string()});
  EXPECT_EQ(store().loadHistory()[0].workflowID, other.id);
  EXPECT_EQ(o.err, "");
}

// The warning that names the other workflows shows control characters in their
// names and in the target as text, as every other line does: a name cannot set
// the terminal's title or clear its screen.
TEST_F(CLI, TheWarningOfSeveralMatchesShowsControlCharactersAsText) {
  save({flow("Report \x1b]0;owned\x07 A", {shellStep("s", "true")}), flow("Report \x1b[2J B", {shellStep("s", "true")}),
        flow("Report\xC2\x9B C", {shellStep("s", "true")})});
  const auto o = zivuzove({"run", "report"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err,
            "Warning: 'report' matches more than one workflow; running the first, 'Report \\x1b]0;owned\\x07 A'. It "
            "also matches 'Report \\x1b[2J B', 'Report\\x9b C'. Give the whole name, slug or id to run another.\n");
  const auto typed = zivuzove({"run", "Report \x1b"});
  EXPECT_EQ(typed.err,
            "Warning: 'Report \\x1b' matches more than one workflow; running the first, 'Report \\x1b]0;owned\\x07 "
            "A'. It also matches 'Report \\x1b[2J B'. Give the whole name, slug or id to run another.\n");
  for (const auto& err : {o.err, typed.err}) {
    EXPECT_EQ(err.find('\x1b'), std::string::npos) << err;
    EXPECT_EQ(err.find('\x07'), std::string::npos) << err;
  }
}

// Only a missing name means "the first enabled workflow": a name that came out
// empty, as from an unset shell variable, runs nothing.
TEST_F(CLIProcess, AnEmptyOrBlankNameRunsNothing) {
  const fs::path off = home.home() / "off", on = home.home() / "on";
  save({marking("Off", off, false), marking("On", on)});
  for (const std::string& target : {std::string(), std::string(" \t\n ")}) {
    const auto o = zivuzoveProcess({"run", target});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err,
              "Error: Workflow '' not found. An empty name matches no workflow; leave it out to run the first "
              "enabled one.\n");
  }
  EXPECT_FALSE(fs::exists(on));
  EXPECT_FALSE(fs::exists(off));
  EXPECT_FALSE(fs::exists(store().historyURL()));

  EXPECT_EQ(chosenName(zivuzoveProcess({"run"})), "On");
  EXPECT_TRUE(fs::exists(on));
}

// A store file that is there but cannot be used is no empty store: `list` and
// `status` fail, name it on standard error, and in JSON mode say so in the
// document. A missing file still lists as no workflows.
// `list`, `status` and `run` meet a workflows file that cannot be used alike:
// each fails naming the file and what is wrong with it, in its error document
// too, so that a script learns the store is damaged rather than empty.
TEST_F(CLIProcess, ListStatusAndRunFailOnAStoreFileThatCannotBeUsed) {
  save({flow("One", {shellStep("s", "true")})});
  platform::Json workflows = platform::parseJson(testsupport::readText(store().workflowsURL()));
  workflows[0]["steps"][0]["kind"] = {{"sleep", {{"seconds", 1}}}};
  const std::string damaged = platform::writeJson(workflows, platform::JsonStyle::pretty);
  testsupport::writeText(store().workflowsURL(), damaged);
  const std::string problem = store().workflowsURL().string() + ": damaged at [0].steps[0].kind: ";

  for (const auto& arguments :
       std::vector<std::vector<std::string>>{{"list"}, {"ls"}, {"status"}, {"run"}, {"run", "one"}}) {
    SCOPED_TRACE(arguments[0]);
    const auto plain = zivuzoveProcess(arguments);
    EXPECT_EQ(plain.status, 1);
    EXPECT_EQ(plain.out, "");
    EXPECT_TRUE(plain.err.starts_with("Error: " + problem)) << plain.err;
    EXPECT_TRUE(plain.err.ends_with(" The file is left unchanged.\n")) << plain.err;

    const auto json = zivuzoveProcess({arguments[0], "--json"});
    EXPECT_EQ(json.status, 1);
    const auto document = platform::parseJson(json.out);
    EXPECT_EQ(document["ok"], false);
    EXPECT_EQ(document["error"], document["summary"]);
    EXPECT_TRUE(document["error"].get<std::string>().starts_with(problem)) << json.out;
    EXPECT_NE(json.err.find(problem), std::string::npos) << json.err;
  }
  EXPECT_EQ(testsupport::readText(store().workflowsURL()), damaged);
  EXPECT_FALSE(fs::exists(store().historyURL())) << "a run was recorded";

  save({flow("One", {shellStep("s", "true")})});
  testsupport::writeText(store().historyURL(), "[{");
  const auto status = zivuzoveProcess({"status", "--json"});
  EXPECT_EQ(status.status, 1);
  EXPECT_NE(platform::parseJson(status.out)["error"].get<std::string>().find(
                store().historyURL().string() + ": damaged: The given data was not valid JSON."),
            std::string::npos)
      << status.out;
  EXPECT_EQ(zivuzoveProcess({"list"}).status, 0);  // the history is not what it lists

  fs::remove_all(storeFolder());
  EXPECT_EQ(zivuzoveProcess({"list"}).out, "No workflows saved in ZivuZove.\n");
  EXPECT_EQ(zivuzoveProcess({"status"}).status, 0);
}

// Each of `list` and `status` fails on a damaged store file it reads, naming it,
// and leaves alone one it does not read, in silence: `list` reads only the
// workflows, `status` the history as well, and neither reads the settings.
TEST_F(CLIProcess, ListAndStatusFailOnlyOnTheStoreFilesTheyRead) {
  struct Case {
    std::string file;
    std::string command;
    int status;
  };
  const std::vector<Case> cases{
      {"workflows.json", "list", 1},     {"workflows.json", "status", 1}, {"run-history.json", "list", 0},
      {"run-history.json", "status", 1}, {"settings.json", "list", 0},    {"settings.json", "status", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file + ", " + c.command);
    fs::remove_all(storeFolder());
    save({flow("One", {shellStep("s", "true")})});
    testsupport::writeText(storeFolder() / c.file, "[{");
    const auto o = zivuzoveProcess({c.command});
    EXPECT_EQ(o.status, c.status);
    if (c.status == 0) {
      EXPECT_EQ(o.err, "");
      EXPECT_NE(o.out, "");
    } else {
      EXPECT_EQ(o.out, "");
      EXPECT_TRUE(o.err.starts_with("Error: " + (storeFolder() / c.file).string() + ": damaged: ")) << o.err;
    }
  }
}

// A store file that holds a whole value, a NUL byte and more is damaged as any
// other: `status` and `list` fail naming it, and so does a run naming the
// workflows file; a run reads it as an empty history and keeps every byte of a
// damaged history in its copy.
TEST_F(CLIProcess, AStoreFileWithANulByteAfterItsValueIsDamaged) {
  save({flow("One", {shellStep("s", "true")})});
  const std::string history = historyWithANulInside();
  testsupport::writeText(store().historyURL(), history);
  const std::string problem = store().historyURL().string() +
                              ": damaged: The given data was not valid JSON. A NUL byte follows the value at byte " +
                              std::to_string(history.find('\0')) +
                              "; nothing but white space may follow it. The file is left unchanged.";

  const auto status = zivuzoveProcess({"status"});
  EXPECT_EQ(status.status, 1);
  EXPECT_EQ(status.out, "");
  EXPECT_EQ(status.err, "Error: " + problem + "\n");
  const auto statusJSON = zivuzoveProcess({"status", "--json"});
  EXPECT_EQ(statusJSON.status, 1);
  EXPECT_EQ(platform::parseJson(statusJSON.out)["error"], problem) << statusJSON.out;
  EXPECT_EQ(zivuzoveProcess({"list"}).status, 0);  // the history is not what it lists
  EXPECT_EQ(testsupport::readText(store().historyURL()), history);

  const auto run = zivuzoveProcess({"run", "one"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(run.out.starts_with("Workflow 'One' finished with status succeeded (")) << run.out;
  EXPECT_NE(run.err.find("run-history.json: damaged: The given data was not valid JSON. A NUL byte follows the value"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("It was kept as run-history.damaged-"), std::string::npos) << run.err;
  std::vector<fs::path> copies;
  for (const auto& entry : fs::directory_iterator(storeFolder()))
    if (entry.path().filename().string().starts_with("run-history.damaged-")) copies.push_back(entry.path());
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(testsupport::readText(copies[0]), history);
  EXPECT_EQ(zivuzoveProcess({"status"}).out, "ZivuZove: 1 workflow(s) (1 enabled), 1 recorded run(s).\n");

  const std::string workflows = testsupport::readText(store().workflowsURL());
  testsupport::writeText(store().workflowsURL(), workflows + std::string(1, '\0') + workflows);
  for (const auto& arguments : std::vector<std::vector<std::string>>{{"list"}, {"status"}}) {
    const auto o = zivuzoveProcess(arguments);
    EXPECT_EQ(o.status, 1) << arguments[0];
    EXPECT_EQ(o.out, "") << arguments[0];
    EXPECT_TRUE(o.err.starts_with("Error: " + store().workflowsURL().string() +
                                  ": damaged: The given data was not valid JSON. A NUL byte follows the value"))
        << o.err;
  }
  const auto none = zivuzoveProcess({"run", "one"});
  EXPECT_EQ(none.status, 1);
  EXPECT_TRUE(none.err.starts_with("Error: " + store().workflowsURL().string() +
                                   ": damaged: The given data was not valid JSON. A NUL byte follows the value"))
      << none.err;
}

// "a", "b", … as the reader's messages list the case names of a payload
// enumeration.
template <class Variant>
std::string quotedCaseNames() {
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    std::string out;
    ((out += (I == 0 ? "\"" : ", \"") + std::string(std::variant_alternative_t<I, Variant>::caseName) + "\""), ...);
    return out;
  }
  (std::make_index_sequence<std::variant_size_v<Variant>>());
}

// A mistake in a hand-written workflows.json is named where it stands, with what
// would have been allowed there.
TEST_F(CLI, AMistakeInTheWorkflowsFileIsNamedWithWhatIsAllowed) {
  auto one = flow("One", {shellStep("s", "true")});
  one.conditionGroup.conditions.push_back(
      FlowCondition{.id = platform::UUID(), .kind = FlowConditionKind::FileNameContains{"x", false}});
  one.steps.push_back(FlowActionStep::make(
      {.name = "m",
       .kind = Kind::FileMove{.destinationFolder = "/x", .conflictPolicy = FlowFileConflictPolicy::skip}}));
  const platform::Json good = platform::encodeJson(std::vector<FlowWorkflow>{one});
  const std::string steps = quotedCaseNames<FlowActionKind::Value>();
  const struct {
    const char* name;
    std::function<void(platform::Json&)> damage;
    std::string reason;
  } cases[] = {
      {"unknown step kind",
       [](platform::Json& w) {
         w["steps"][0]["kind"] = {{"sleep", {{"seconds", 1}}}};
       },
       "[0].steps[0].kind: Invalid number of keys found, expected one. Found \"sleep\", which is not a step kind; "
       "a step kind is one of: " +
           steps + "."},
      {"two step kinds",
       [](platform::Json& w) {
         w["steps"][0]["kind"] = {{"delay", {{"seconds", 1}}}, {"fileMoveToTrash", {}}};
       },
       "[0].steps[0].kind: Invalid number of keys found, expected one. Found the step kinds \"delay\" and "
       "\"fileMoveToTrash\"; keep one of them."},
      {"no step kind", [](platform::Json& w) { w["steps"][0]["kind"] = platform::Json::object(); },
       "[0].steps[0].kind: Invalid number of keys found, expected one. Found no key; a step kind is one of: " + steps +
           "."},
      {"unknown trigger",
       [](platform::Json& w) {
         w["trigger"] = {{"hourly", {}}, {"Manual", {}}};
       },
       "[0].trigger: Invalid number of keys found, expected one. Found \"Manual\" and \"hourly\", which are not "
       "trigger kinds; a trigger kind is one of: " +
           quotedCaseNames<FlowTrigger::Value>() + "."},
      {"unknown condition",
       [](platform::Json& w) {
         w["conditionGroup"]["conditions"][0]["kind"] = {{"fileNameIs", {}}};
       },
       "[0].conditionGroup.conditions[0].kind: Invalid number of keys found, expected one. Found \"fileNameIs\", "
       "which is not a condition kind; a condition kind is one of: " +
           quotedCaseNames<FlowConditionKind::Value>() + "."},
      {"match mode", [](platform::Json& w) { w["conditionGroup"]["matchMode"] = "every"; },
       "[0].conditionGroup.matchMode: Unknown value \"every\"; expected one of: \"all\", \"any\"."},
      {"conflict policy", [](platform::Json& w) { w["steps"][1]["kind"]["fileMove"]["conflictPolicy"] = "replace"; },
       "[0].steps[1].kind.fileMove.conflictPolicy: Unknown value \"replace\"; expected one of: "
       "\"renameWithCounter\", \"overwrite\", \"skip\"."},
      {"date without a time", [](platform::Json& w) { w["createdAt"] = "2025-01-06"; },
       "[0].createdAt: Expected date string to be ISO8601-formatted. Found \"2025-01-06\"; a date is the date and "
       "time in whole seconds with a time zone, such as \"2025-01-06T09:00:00Z\" or "
       "\"2025-01-06T10:00:00+01:00\"."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::Json document = good;
    c.damage(document[0]);
    testsupport::writeText(store().workflowsURL(), platform::writeJson(document, platform::JsonStyle::pretty));
    const auto o = zivuzove({"list"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "Error: " + store().workflowsURL().string() + ": damaged at " + c.reason +
                         " The file is left unchanged.\n");
  }
}

// How a command ended whose standard output went where the test put it.
struct WrittenOutcome {
  int status = -1;  // the exit status, or -1
  int signal = 0;   // the signal that ended it, or 0
  std::string err;
};

// The built command's argument vector for posix_spawn, after `launcher` (the
// words that start it, the command itself by default). The pointers point into
// `words`, which must outlive them.
std::vector<char*> commandLine(std::vector<std::string>& words, const std::vector<std::string>& arguments,
                               std::vector<std::string> launcher = {ZIVUZOVE_EXECUTABLE}) {
  words = std::move(launcher);
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  return argv;
}

// Runs the built command with standard output on `output` (a descriptor this
// process keeps) and SIGPIPE at its default, or ignored as a shell's `trap ''
// PIPE` leaves it.
WrittenOutcome runWritingTo(const std::vector<std::string>& arguments, int output, bool ignorePipeSignal,
                            const fs::path& errFile) {
  std::vector<std::string> words;
  std::vector<char*> argv =
      ignorePipeSignal
          ? commandLine(words, arguments, {"/bin/sh", "-c", "trap '' PIPE; exec \"$0\" \"$@\"", ZIVUZOVE_EXECUTABLE})
          : commandLine(words, arguments);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t pipeSignal;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &pipeSignal);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  WrittenOutcome outcome;
  if (posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ) == 0) {
    int status = 0;
    if (::waitpid(pid, &status, 0) == pid) {
      if (WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
      if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
    }
  }
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  outcome.err = testsupport::readText(errFile);
  return outcome;
}

// Output that cannot be written is a failure to report, as in the core
// utilities: a run that went well but whose report was lost ends with 1. A
// reader that closed its end of the pipe stopped reading on purpose: the command
// then ends quietly, by SIGPIPE or with its own status when that is ignored.
TEST_F(CLIProcess, OutputThatCannotBeWrittenFailsTheCommand) {
  const fs::path marker = home.home() / "ran";
  save({marking("hello", marker)});
  const fs::path errFile = home.home() / "err";
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  std::size_t runs = 0;
  for (const auto& arguments : std::vector<std::vector<std::string>>{
           {"run", "hello"}, {"run", "hello", "--json"}, {"list", "--json"}, {"status"}, {"--help"}}) {
    SCOPED_TRACE(arguments[0] + " " + arguments.back());
    fs::remove(marker);
    const auto o = runWritingTo(arguments, full, false, errFile);
    EXPECT_EQ(o.status, 1);
    EXPECT_TRUE(o.err.ends_with("Error: The output could not be written: No space left on device.\n")) << o.err;
    if (arguments[0] == "run") {
      EXPECT_TRUE(fs::exists(marker));  // the run itself happened, and is recorded
      EXPECT_EQ(store().loadHistory().size(), ++runs);
    }
  }
  ::close(full);

  for (const bool ignored : {false, true}) {
    SCOPED_TRACE(ignored ? "SIGPIPE ignored" : "SIGPIPE at its default");
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    ::close(ends[0]);  // the reader went away
    fs::remove(marker);
    const auto o = runWritingTo({"run", "hello"}, ends[1], ignored, errFile);
    ::close(ends[1]);
    EXPECT_TRUE(fs::exists(marker));
    EXPECT_EQ(o.err, "");
    if (ignored) {
      EXPECT_EQ(o.status, 0);
    } else {
      EXPECT_EQ(o.signal, SIGPIPE);
    }
  }
}

// ---- signals -------------------------------------------------------------------

// How a child process ended: with an exit status, or by a signal (a shell
// reports 128 + its number either way, but goes on with a script only after the
// first); `hung` when it was still running a minute on, and was killed.
struct ProcessEnd {
  int exitStatus = -1;
  int signal = 0;
  bool hung = false;
  bool operator==(const ProcessEnd&) const = default;
};

ProcessEnd exitedWith(int status) { return {.exitStatus = status}; }
ProcessEnd endedBy(int signal) { return {.signal = signal}; }

std::ostream& operator<<(std::ostream& out, const ProcessEnd& end) {
  if (end.hung) return out << "still running a minute on";
  if (end.signal != 0) return out << "ended by " << sigabbrev_np(end.signal);
  return out << "exited with " << end.exitStatus;
}

// Whether the signal set on the line `field` ("SigBlk:", "ShdPnd:") of a
// process's status holds `signal`; a process that has ended holds none.
bool signalSetHolds(pid_t pid, const std::string& field, int signal) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("State:") && line.find('Z') != std::string::npos) return false;
    if (line.starts_with(field)) return (std::stoull(line.substr(field.size()), nullptr, 16) >> (signal - 1)) & 1;
  }
  return false;
}

// Sends `signal` to the process and waits until it is no longer pending there:
// taken by the command's watcher, or discarded at once when it is ignored.
bool signalAndAwaitTaken(pid_t pid, int signal) {
  return ::kill(pid, signal) == 0 &&
         testsupport::eventually([&] { return !signalSetHolds(pid, "ShdPnd:", signal); }, 20s);
}

// A process id that a step wrote into `file` (its shell's parent: the command).
pid_t pidIn(const fs::path& file) {
  pid_t pid = 0;
  std::ifstream(file) >> pid;
  return pid;
}

// A step that writes its command's process id into `file` and then waits, up to
// 30 s, until `go` exists (or, without `go`, 30 s in all).
FlowActionStep waitingStep(const fs::path& file, std::optional<fs::path> go = std::nullopt) {
  const std::string tmp = "'" + file.string() + ".tmp'";
  const std::string wait =
      go ? "for i in {1..600}; do [[ -e '" + go->string() + "' ]] && break; sleep 0.05; done" : "sleep 30";
  return shellStep("Wait", "echo $PPID > " + tmp + "; mv " + tmp + " '" + file.string() + "'; " + wait);
}

// A program started as a child of this process, its standard output and error
// going to files (or standard error to a descriptor given).
class RunningCommand {
 public:
  struct Launch {
    std::vector<std::string> words;  // the program and its arguments
    fs::path folder;                 // where the files "out" and "err" go
    int errFd = -1;                  // standard error, instead of the file
    bool ownProcessGroup = false;    // leads a process group, as a terminal's foreground job
  };

  // The built command with `arguments`.
  RunningCommand(const std::vector<std::string>& arguments, const fs::path& folder)
      : RunningCommand(Launch{.words = withCommand(arguments), .folder = folder}) {}

  explicit RunningCommand(Launch launch) : outFile_(launch.folder / "out"), errFile_(launch.folder / "err") {
    group_ = launch.ownProcessGroup;
    std::vector<std::string> words;
    std::vector<char*> argv = commandLine(words, launch.words, {});
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (launch.errFd >= 0) {
      posix_spawn_file_actions_adddup2(&actions, launch.errFd, STDERR_FILENO);
    } else {
      posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (group_) {
      posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
      posix_spawnattr_setpgroup(&attributes, 0);
    }
    if (posix_spawnp(&pid_, argv[0], &actions, &attributes, argv.data(), environ) != 0) pid_ = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
  }
  ~RunningCommand() {
    if (pid_ > 0 && !ended_) {
      ::kill(group_ ? -pid_ : pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  RunningCommand(const RunningCommand&) = delete;
  RunningCommand& operator=(const RunningCommand&) = delete;

  static std::vector<std::string> withCommand(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), ZIVUZOVE_EXECUTABLE);
    return arguments;
  }

  pid_t pid() const { return pid_; }

  // The command's main thread holds the signals blocked for its watcher: from
  // now on a signal is the run's, not the default end of the process.
  bool watchesSignals() const { return signalSetHolds(pid_, "SigBlk:", SIGTERM); }
  bool signalAndAwaitTaken(int signal) const { return zivuzove::signalAndAwaitTaken(pid_, signal); }
  // Whether the command has `file` open.
  bool holdsOpen(const fs::path& file) const { return testsupport::openDescriptorsOf(file, pid_) > 0; }
  ProcessEnd awaitEnd() {
    int status = 0;
    const bool ended = testsupport::eventually([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, 60s);
    if (!ended) return {.hung = true};
    ended_ = true;
    return WIFSIGNALED(status) ? endedBy(WTERMSIG(status)) : exitedWith(WEXITSTATUS(status));
  }
  std::string out() const { return testsupport::readText(outFile_); }
  std::string err() const { return testsupport::readText(errFile_); }

 private:
  fs::path outFile_, errFile_;
  bool group_ = false;
  pid_t pid_ = -1;
  bool ended_ = false;
};

// Signals sent one after another, each once the command has taken the one
// before; the first decides how the command ends.
const std::vector<std::vector<int>> signalSequences = {
    {SIGINT}, {SIGTERM}, {SIGHUP}, {SIGINT, SIGHUP}, {SIGHUP, SIGTERM, SIGINT}};

std::string describe(const std::vector<int>& signals) {
  std::string out;
  for (int s : signals) out += (out.empty() ? "" : " then ") + std::string(sigabbrev_np(s));
  return out;
}

// Signals sent one after another while a step runs end the run as cancelled,
// recorded, and then the command by the first signal; the later ones change
// nothing. The first step fails and words its error in the user's language from
// a preferences file that is a FIFO: the run goes on past it to its long second
// step, where the signals come.
TEST_F(CLIProcess, SignalsInARowEndARunningStepAsCancelled) {
  const fs::path started = home.home() / "second-step";
  auto hook = FlowActionStep::make(
      {.name = "Hook", .kind = Kind::HttpWebhook{.urlTemplate = "not a url"}, .continueOnError = true});
  save({flow("Blocked", {hook, shellStep("Wait", "touch '" + started.string() + "'; sleep 30")})});
  fs::create_directories(home.configHome());
  ASSERT_EQ(mkfifo((home.configHome() / "com.tarnhouse.zivuzove.json").c_str(), 0600), 0);

  std::size_t runs = 0;
  for (const auto& signals : signalSequences) {
    SCOPED_TRACE(describe(signals));
    fs::remove(started);
    RunningCommand command({"run", "blocked"}, home.home());
    ASSERT_GT(command.pid(), 0);
    ASSERT_TRUE(testsupport::eventually([&] { return command.watchesSignals() && fs::exists(started); }, 20s));
    for (int s : signals) ASSERT_TRUE(command.signalAndAwaitTaken(s));

    EXPECT_EQ(command.awaitEnd(), endedBy(signals[0])) << command.err();
    EXPECT_TRUE(command.out().starts_with("Workflow 'Blocked' finished with status cancelled (")) << command.out();
    const auto history = store().loadHistory();
    ASSERT_EQ(history.size(), ++runs);
    EXPECT_EQ(history[0].status, FlowRunStatus::cancelled);
    EXPECT_EQ(history[0].workflowName, "Blocked");
    EXPECT_EQ(history[0].triggerSource, "cli");
  }
}

// A run that ends while another process holds the history's lock waits for it
// only until a signal comes: then it ends by the first signal, and says that
// the run was not recorded.
TEST_F(CLIProcess, ASignalEndsARunWaitingForTheHistoryLock) {
  save({flow("Quick", {shellStep("s", "true")})});
  const fs::path lock = storeFolder() / "run-history.lock";
  const int holder = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);

  for (const auto& signals : signalSequences) {
    SCOPED_TRACE(describe(signals));
    RunningCommand command({"run", "quick"}, home.home());
    ASSERT_GT(command.pid(), 0);
    ASSERT_TRUE(testsupport::eventually([&] { return command.watchesSignals() && command.holdsOpen(lock); }, 20s));
    for (int s : signals) ASSERT_TRUE(command.signalAndAwaitTaken(s));

    EXPECT_EQ(command.awaitEnd(), endedBy(signals[0])) << command.err();
    EXPECT_NE(command.err().find("run-history.json: cannot be written: another process holds run-history.lock. "
                                 "This run was not recorded"),
              std::string::npos)
        << command.err();
    // The summary says what the exit status says.
    EXPECT_TRUE(command.out().starts_with("Workflow 'Quick' finished with status cancelled (")) << command.out();
    EXPECT_FALSE(fs::exists(store().historyURL()));
  }
  ::close(holder);
  EXPECT_EQ(zivuzove({"run", "quick"}).status, 0);
  EXPECT_EQ(store().loadHistory().size(), 1u);
}

// What the command inherits as ignored stays ignored, as for any program started
// under nohup or after `trap '' INT`: such a signal neither cancels the run nor
// ends the command, which finishes its run and exits with its status.
TEST_F(CLIProcess, ASignalInheritedAsIgnoredLeavesTheRunAlone) {
  const fs::path started = home.home() / "started";
  const fs::path go = home.home() / "go";
  save({flow("Long", {waitingStep(started, go)})});
  const std::string command = ZIVUZOVE_EXECUTABLE;
  const struct {
    const char* name;
    std::vector<std::string> words;
    std::vector<int> ignored;
  } cases[] = {
      // A script's background job has SIGINT ignored too.
      {"nohup … &", {"/bin/sh", "-c", "nohup \"$0\" run long & wait $!", command}, {SIGHUP, SIGINT}},
      {"trap '' INT", {"/bin/sh", "-c", "trap '' INT; exec \"$0\" run long", command}, {SIGINT}},
      {"trap '' TERM HUP", {"/bin/sh", "-c", "trap '' TERM HUP; exec \"$0\" run long", command}, {SIGTERM, SIGHUP}},
  };
  std::size_t runs = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(started);
    fs::remove(go);
    RunningCommand shell({.words = c.words, .folder = home.home()});
    ASSERT_GT(shell.pid(), 0);
    ASSERT_TRUE(testsupport::eventually([&] { return fs::exists(started); }, 20s));
    const pid_t zivuzove = pidIn(started);
    for (int s : c.ignored) ASSERT_TRUE(signalAndAwaitTaken(zivuzove, s)) << sigabbrev_np(s);
    testsupport::writeText(go, "");

    EXPECT_EQ(shell.awaitEnd(), exitedWith(0)) << shell.err();
    const auto history = store().loadHistory();
    ASSERT_EQ(history.size(), ++runs);
    EXPECT_EQ(history[0].status, FlowRunStatus::succeeded);
  }
}

// Ctrl-C at a terminal signals its whole foreground process group: a shell
// running the command in a loop as well as the command. The command ends by the
// signal once its run is recorded, so the shell stops the loop there, as it
// does for any program that Ctrl-C ends.
TEST_F(CLIProcess, CtrlCStopsAShellLoopThatRunsTheCommand) {
  const fs::path pidFile = home.home() / "one.pid";
  const fs::path later = home.home() / "later-run";
  const fs::path after = home.home() / "after-loop";
  save({flow("one", {waitingStep(pidFile)}), flow("two", {shellStep("Mark", "touch '" + later.string() + "'")})});
  RunningCommand loop(
      {.words = {"/bin/bash", "-c", "for w in one two; do \"$0\" run \"$w\"; done; touch '" + after.string() + "'",
                 ZIVUZOVE_EXECUTABLE},
       .folder = home.home(),
       .ownProcessGroup = true});
  ASSERT_GT(loop.pid(), 0);
  ASSERT_TRUE(testsupport::eventually([&] { return fs::exists(pidFile); }, 20s));
  const pid_t command = pidIn(pidFile);
  ASSERT_TRUE(signalSetHolds(command, "SigBlk:", SIGINT));

  ASSERT_EQ(::kill(-loop.pid(), SIGINT), 0);
  EXPECT_EQ(loop.awaitEnd(), endedBy(SIGINT)) << loop.out() << loop.err();
  EXPECT_FALSE(fs::exists(later));
  EXPECT_FALSE(fs::exists(after));
  const auto history = store().loadHistory();
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].workflowName, "one");
  EXPECT_EQ(history[0].status, FlowRunStatus::cancelled);
}

// A pipe whose buffer is full and which nobody reads: whoever writes to it waits.
class FullPipe {
 public:
  FullPipe() {
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC) != 0) return;
    readEnd_ = ends[0];
    writeEnd_ = ends[1];
    ::fcntl(writeEnd_, F_SETFL, O_NONBLOCK);
    while (::write(writeEnd_, "x", 1) == 1) {
    }
    ::fcntl(writeEnd_, F_SETFL, 0);
  }
  ~FullPipe() {
    ::close(readEnd_);
    ::close(writeEnd_);
  }
  FullPipe(const FullPipe&) = delete;
  FullPipe& operator=(const FullPipe&) = delete;

  int writeEnd() const { return writeEnd_; }

 private:
  int readEnd_ = -1;  // kept open: a pipe without a reader would refuse the write instead
  int writeEnd_ = -1;
};

// A run whose main thread is stuck, here writing a warning to a standard error
// that nobody reads (the preferences file that words the second step's error
// is a FIFO), is ended by the watcher: it records and prints the run as far as
// it went, the steps that ended as they ended and the one under way as
// cancelled, without waiting on the stream the main thread holds, and the
// command ends by the signal. Its output shows control characters as the main
// thread's does, and the history keeps them exact.
TEST_F(CLIProcess, AStuckRunEndsByTheSignalKeepingTheStepsThatEnded) {
  auto hook = FlowActionStep::make(
      {.name = "Hook", .kind = Kind::HttpWebhook{.urlTemplate = "not a url"}, .continueOnError = true});
  save({flow("Stuck", {shellStep("First", "printf 'one\\033[2J'"), hook, shellStep("Last", "true")})});
  fs::create_directories(home.configHome());
  ASSERT_EQ(mkfifo((home.configHome() / "com.tarnhouse.zivuzove.json").c_str(), 0600), 0);

  std::size_t runs = 0;
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sigabbrev_np(signal));
    FullPipe err;
    RunningCommand command(
        {.words = RunningCommand::withCommand({"run", "stuck"}), .folder = home.home(), .errFd = err.writeEnd()});
    ASSERT_GT(command.pid(), 0);
    ASSERT_TRUE(testsupport::eventually(
        [&] {
          return command.watchesSignals() &&
                 testsupport::isBlockedInSystemCall(command.pid(), SYS_write, STDERR_FILENO);
        },
        20s));
    ASSERT_TRUE(command.signalAndAwaitTaken(signal));

    ASSERT_EQ(command.awaitEnd(), endedBy(signal));
    const std::string out = command.out();
    EXPECT_TRUE(out.starts_with("Workflow 'Stuck' finished with status cancelled (")) << out;
    EXPECT_TRUE(out.ends_with(" ms, 2 step(s)).\n  [ok] First: one\\x1b[2J\n  [failed] Hook: Cancelled\n")) << out;
    const auto history = store().loadHistory();
    ASSERT_EQ(history.size(), ++runs);
    EXPECT_EQ(history[0].status, FlowRunStatus::cancelled);
    ASSERT_EQ(history[0].stepResults.size(), 2u);
    EXPECT_TRUE(history[0].stepResults[0].succeeded);
    EXPECT_EQ(history[0].stepResults[0].output, "one\x1b[2J");
    EXPECT_EQ(history[0].stepResults[1].stepName, "Hook");
    EXPECT_FALSE(history[0].stepResults[1].succeeded);
    EXPECT_EQ(history[0].stepResults[1].errorMessage, "Cancelled");
  }
}

// Holds other processes' opens of one folder itself (not of the files in it)
// while `hold` says so, as a slow on-access scanner does: the opener waits in
// open() until the gate lets it through, as it does with every open once it is
// destroyed. fanotify's permission events need CAP_SYS_ADMIN; available() says
// whether the gate stands.
class FolderOpenGate {
 public:
  FolderOpenGate(const fs::path& folder, std::function<bool()> hold) : hold_(std::move(hold)) {
    fd_ = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC | FAN_NONBLOCK, O_RDONLY | O_CLOEXEC);
    if (fd_ >= 0 && ::fanotify_mark(fd_, FAN_MARK_ADD, FAN_OPEN_PERM | FAN_ONDIR, AT_FDCWD, folder.c_str()) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
    if (fd_ >= 0) thread_ = std::jthread([this](std::stop_token stop) { serve(stop); });
  }
  ~FolderOpenGate() {
    if (thread_.joinable()) {
      thread_.request_stop();
      thread_.join();
    }
    for (int event : held_) allow(event);
    if (fd_ >= 0) ::close(fd_);
  }
  FolderOpenGate(const FolderOpenGate&) = delete;
  FolderOpenGate& operator=(const FolderOpenGate&) = delete;

  bool available() const { return fd_ >= 0; }
  // Whether some open is waiting at the gate.
  bool holding() const { return holding_; }

 private:
  void serve(std::stop_token stop) {
    alignas(fanotify_event_metadata) char buffer[4096];
    while (!stop.stop_requested()) {
      pollfd ready{fd_, POLLIN, 0};
      if (::poll(&ready, 1, 50) <= 0) continue;
      ssize_t length = ::read(fd_, buffer, sizeof buffer);
      for (auto* event = reinterpret_cast<fanotify_event_metadata*>(buffer); length > 0 && FAN_EVENT_OK(event, length);
           event = FAN_EVENT_NEXT(event, length)) {
        if (event->fd < 0) continue;
        if (event->pid != ::getpid() && hold_()) {
          held_.push_back(event->fd);
          holding_ = true;
        } else {
          allow(event->fd);
        }
      }
    }
  }
  void allow(int event) const {
    const fanotify_response response{.fd = event, .response = FAN_ALLOW};
    if (::write(fd_, &response, sizeof response) < 0) {
      // the opener is gone
    }
    ::close(event);
  }

  std::function<bool()> hold_;
  int fd_ = -1;
  std::vector<int> held_;  // the gate's thread's until it has ended
  std::atomic<bool> holding_{false};
  std::jthread thread_;
};

// When the main thread is stuck recording the run (here in opening the store's
// folder, before the new history replaces the old one or in making that
// replacement durable), the watcher cannot take over: it ends the command by
// the signal at once, and says that the run was not recorded only when the
// history does not hold it. With a standard error that nobody reads, saying so
// blocks the watcher too, and the deadline ends the command by the signal.
TEST_F(CLIProcess, AWatcherThatCannotTakeOverSaysNotRecordedOnlyWhenItIsNot) {
  save({flow("Quick", {shellStep("s", "true")})});
  const struct {
    const char* name;
    std::function<bool()> hold;
    bool recorded;
    bool errorsRead;
  } cases[] = {
      {"before the history is replaced", [] { return true; }, false, true},
      {"once the history is replaced", [history = store().historyURL()] { return fs::exists(history); }, true, true},
      {"before the history is replaced, standard error full", [] { return true; }, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(store().historyURL());
    FolderOpenGate gate(storeFolder(), c.hold);
    if (!gate.available()) GTEST_SKIP() << "fanotify permission events need CAP_SYS_ADMIN";
    FullPipe err;
    RunningCommand command({.words = RunningCommand::withCommand({"run", "quick"}),
                            .folder = home.home(),
                            .errFd = c.errorsRead ? -1 : err.writeEnd()});
    ASSERT_GT(command.pid(), 0);
    ASSERT_TRUE(testsupport::eventually([&] { return gate.holding(); }, 20s));
    ASSERT_TRUE(command.signalAndAwaitTaken(SIGTERM));

    EXPECT_EQ(command.awaitEnd(), endedBy(SIGTERM)) << command.err();
    if (c.errorsRead) {
      EXPECT_EQ(command.err().find("This run was not recorded") == std::string::npos, c.recorded) << command.err();
    }
    EXPECT_EQ(store().loadHistory().size(), c.recorded ? 1u : 0u);
  }
}

// ---- a silent session bus -----------------------------------------------------------

// A session bus that accepts and never answers holds up neither the outcome nor
// the end of the command: the run is recorded and printed before anything is
// posted, the notice is given up after the bus's time limit without a second
// try another way, and the command ends by itself with the run's status. A
// signal while it waits for the bus ends the wait: the run had ended, so the
// command exits with the run's own status.
TEST_F(CLIProcess, ASilentSessionBusHoldsUpNeitherTheOutcomeNorTheEnd) {
  const auto sockets = testsupport::TempDir::forSockets();
  testsupport::MuteBusSocket bus(sockets / "mute-bus");
  testsupport::ScopedEnv address{"DBUS_SESSION_BUS_ADDRESS", bus.address()};
  save({quietShellFlow()});

  std::size_t runs = 0;
  for (const bool json : {false, true}) {
    SCOPED_TRACE(json ? "--json" : "plain");
    std::vector<std::string> arguments = {"run", "quiet"};
    if (json) arguments.push_back("--json");
    const int before = bus.accepted();
    RunningCommand command(arguments, home.home());
    ASSERT_GT(command.pid(), 0);
    ASSERT_TRUE(testsupport::eventually([&] { return bus.accepted() > before; }, 20s));
    // The bus has the command waiting for an answer: the outcome is out already.
    const std::string out = command.out();
    if (json) {
      EXPECT_EQ(platform::parseJson(out)["status"], "succeeded") << out;
    } else {
      EXPECT_TRUE(out.starts_with("Workflow 'Quiet' finished with status succeeded (")) << out;
    }
    EXPECT_EQ(store().loadHistory().size(), ++runs);

    EXPECT_EQ(command.awaitEnd(), exitedWith(0)) << command.err();
    EXPECT_EQ(command.out(), out);
    EXPECT_EQ(command.err(), "");
    EXPECT_EQ(bus.accepted(), before + 1) << "the notice was tried again another way";
  }

  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sigabbrev_np(signal));
    const int before = bus.accepted();
    RunningCommand command({"run", "quiet"}, home.home());
    ASSERT_GT(command.pid(), 0);
    ASSERT_TRUE(testsupport::eventually([&] { return bus.accepted() > before; }, 20s));
    ASSERT_TRUE(command.signalAndAwaitTaken(signal));
    EXPECT_EQ(command.awaitEnd(), exitedWith(0)) << command.err();
    EXPECT_TRUE(command.out().starts_with("Workflow 'Quiet' finished with status succeeded (")) << command.out();
    EXPECT_EQ(command.err(), "");
    const auto history = store().loadHistory();
    ASSERT_EQ(history.size(), ++runs);
    EXPECT_EQ(history[0].status, FlowRunStatus::succeeded);
  }
}

// ---- peers that send without end -------------------------------------------------

// Runs `zivuzove run` and reports its exit status and its peak resident memory.
struct MeasuredRun {
  int status = -1;
  long peakKilobytes = 0;
};

MeasuredRun measuredRun() {
  MeasuredRun run;
  const pid_t pid = startRun();
  if (pid <= 0) return run;
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) != pid) return run;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.peakKilobytes = usage.ru_maxrss;
  return run;
}

// A server on 127.0.0.1 that answers every request with a body of 1 GiB, sent as
// fast as the client reads it, one connection at a time.
class GiantReplyServer {
 public:
  static constexpr std::size_t replyBytes = std::size_t(1) << 30;

  GiantReplyServer() {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(listenFd_, 4) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      throw std::runtime_error("cannot listen");
    port_ = ntohs(address.sin_port);
    thread_ = std::jthread([this](std::stop_token stop) { serve(stop); });
  }
  ~GiantReplyServer() {
    thread_.request_stop();
    thread_.join();
    ::close(listenFd_);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/giant"; }
  std::size_t largestSent() const { return largestSent_; }

 private:
  void serve(std::stop_token stop) {
    while (!stop.stop_requested()) {
      pollfd watched{listenFd_, POLLIN, 0};
      if (::poll(&watched, 1, 100) <= 0) continue;
      const int client = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      std::string head;
      char buffer[4096];
      ssize_t got = 0;
      while (head.find("\r\n\r\n") == std::string::npos && (got = ::recv(client, buffer, sizeof buffer, 0)) > 0)
        head.append(buffer, static_cast<std::size_t>(got));
      const std::string reply =
          "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(replyBytes) + "\r\n\r\n";
      ::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
      const std::string block(64 * 1024, 'g');
      std::size_t sent = 0;
      while (sent < replyBytes && !stop.stop_requested()) {
        const ssize_t n = ::send(client, block.data(), std::min(block.size(), replyBytes - sent), MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
      }
      largestSent_ = std::max<std::size_t>(largestSent_, sent);
      ::close(client);
    }
  }

  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<std::size_t> largestSent_{0};
  std::jthread thread_;
};

constexpr long peakLimitKilobytes = 100'000;  // 100 MB

// The sanitizers this build carries, if any: their shadow memory and quarantine
// make a process's peak memory no measure of the code's, so the tests check all
// but that under them, and then count as skipped.
#ifdef ZIVUZOVE_SANITIZERS
constexpr std::string_view sanitizers = ZIVUZOVE_SANITIZERS;
#else
constexpr std::string_view sanitizers = "";
#endif

// A webhook whose server sends 1 GiB keeps what the step shows and stops the
// transfer there: the command's memory stays small and the server is cut off.
TEST_F(CLIProcess, AWebhookReplyOfAGibibyteIsReadOnlyAsFarAsTheStepKeeps) {
  GiantReplyServer server;
  save({flow("Giant", {FlowActionStep::make(
                          {.name = "Hook",
                           .kind = Kind::HttpWebhook{.method = FlowHTTPMethod::get, .urlTemplate = server.url()},
                           .timeoutSeconds = 60})})});
  const MeasuredRun run = measuredRun();
  EXPECT_EQ(run.status, 0);
  auto history = store().loadHistory();
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].stepResults.at(0).output, std::string(4096, 'g'));
  EXPECT_LT(server.largestSent(), GiantReplyServer::replyBytes / 2);
  if (!sanitizers.empty()) GTEST_SKIP() << "peak memory is not measured under " << sanitizers;
  EXPECT_LT(run.peakKilobytes, peakLimitKilobytes);
}

// An AI provider that never ends its answer (here Ollama's line stream, sent for
// a whole-answer request) fails the step with the limit named, in little memory.
TEST_F(CLIProcess, AnEndlessAIAnswerFailsTheStepNamingTheLimit) {
  testsupport::ModelServerProcess endless({"--endless-piece-bytes", "65536"});
  ASSERT_TRUE(store().saveSettings(FlowAppSettings::make(
      {.aiConfig = tarnkit::TarnAIConfig(tarnkit::TarnAIProvider::ollamaLocal, endless.url("/api/chat"), "m")})));
  save({flow("Endless", {FlowActionStep::make({.name = "Ask",
                                               .kind = Kind::LocalAI{.systemPrompt = "s", .userPromptTemplate = "u"},
                                               .timeoutSeconds = 120})})});
  const MeasuredRun run = measuredRun();
  EXPECT_EQ(run.status, 1);
  auto history = store().loadHistory();
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].stepResults.at(0).errorMessage,
            "The provider's reply went past the limit of 8 MiB and was stopped.");
  if (!sanitizers.empty()) GTEST_SKIP() << "peak memory is not measured under " << sanitizers;
  EXPECT_LT(run.peakKilobytes, peakLimitKilobytes);
}

// ---- what costs memory, and disks that refuse ------------------------------------

// Peak memory is what the test measures; a sanitizer's own bookkeeping would be
// counted with it.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool underSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool underSanitizer = true;
#else
constexpr bool underSanitizer = false;
#endif
#else
constexpr bool underSanitizer = false;
#endif

// Steps that print a quarter of a gigabyte on standard output or error, or print without
// end until their time limit: the run keeps a bounded part and reads on past it,
// so the command's memory stays small, and the endless one ends at its limit.
TEST_F(CLIProcess, AStepThatPrintsWithoutEndCostsLittleMemory) {
  if (underSanitizer) GTEST_SKIP() << "a sanitizer's memory would be measured too";
  auto keepGoing = [](FlowActionStep step) {
    step.continueOnError = true;
    return step;
  };
  save({flow("Loud", {keepGoing(shellStep("Out", "head -c 268435456 /dev/zero | tr '\\0' x")),
                      keepGoing(shellStep("Count", "print -r -- ${#ZIVUZOVE_PREV_OUTPUT}")),
                      keepGoing(shellStep("Err", "head -c 268435456 /dev/zero | tr '\\0' e >&2; exit 1")),
                      keepGoing(shellStep("Endless", "exec yes", 2))})});
  const MeasuredRun run = measuredRun();
  EXPECT_EQ(run.status, 1);
  EXPECT_LT(run.peakKilobytes, peakLimitKilobytes);
  const auto history = store().loadHistory();
  ASSERT_EQ(history.size(), 1u);
  const auto& steps = history[0].stepResults;
  ASSERT_EQ(steps.size(), 4u);
  EXPECT_TRUE(steps[0].output.ends_with("[output cut: 1048576 bytes in all]")) << steps[0].output.substr(0, 80);
  EXPECT_EQ(steps[1].output, "1048576");
  EXPECT_EQ(steps[2].errorMessage, std::string(32 * 1024, 'e'));
  EXPECT_EQ(steps[3].errorMessage, "Step timed out after 2.0s.");
}

// A history full of the largest runs a workflow can make stays readable: runs
// are still recorded and counted, in little memory.
TEST_F(CLIProcess, AFullHistoryOfTheLargestRunsIsReadAndWrittenInLittleMemory) {
  if (underSanitizer) GTEST_SKIP() << "a sanitizer's memory would be measured too";
  // Made in a child: a child process's peak memory counts the parent's as it was
  // when the child started.
  ASSERT_TRUE(testsupport::runInChildProcess([&] {
    FlowRunRecord largest = FlowRunRecord::make({.workflowName = std::string(1'000'000, 'W'), .triggerSource = "cli"});
    for (int i = 0; i < 40; ++i) {
      largest.stepResults.push_back(FlowStepResult::make(
          {.stepName = "s" + std::to_string(i), .succeeded = true, .output = std::string(1024 * 1024, '/')}));
    }
    std::vector<FlowRunRecord> history(199, storedRecord(largest));
    for (auto& record : history) record.id = platform::UUID();
    if (!store().saveHistory(history, 200)) throw std::runtime_error("not saved");
  }));
  std::vector<FlowActionStep> loud;
  // Each step's output is past what the history keeps of it.
  for (int i = 0; i < 40; ++i)
    loud.push_back(shellStep("s" + std::to_string(i), "head -c 70000 /dev/zero | tr '\\0' /"));
  save({flow(std::string(100'000, 'L'), loud)});

  const MeasuredRun run = measuredRun();
  EXPECT_EQ(run.status, 0);
  EXPECT_LT(run.peakKilobytes, peakLimitKilobytes);
  EXPECT_LE(fs::file_size(store().historyURL()), 200 * FlowStoredRecordLimits::maxRecordBytes + 1024);

  rusage usage{};
  const pid_t status = [&] {
    std::string program = ZIVUZOVE_EXECUTABLE, command = "status";
    char* argv[] = {program.data(), command.data(), nullptr};
    pid_t pid = -1;
    return posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) == 0 ? pid : -1;
  }();
  ASSERT_GT(status, 0);
  ASSERT_EQ(::wait4(status, nullptr, 0, &usage), status);
  EXPECT_LT(usage.ru_maxrss, peakLimitKilobytes);
  EXPECT_EQ(zivuzove({"status"}).out, "ZivuZove: 1 workflow(s) (1 enabled), 200 recorded run(s).\n");
}

// On a disk that is full or mounted read-only (each made in a mount namespace of
// the command's own) the run says on standard error that it was not recorded,
// which file could not be written and why.
TEST_F(CLIProcess, ARunOnAFullOrReadOnlyDiskSaysItWasNotRecorded) {
  save({flow("One", {shellStep("s", "true")})});
  const std::string workflows = testsupport::readText(store().workflowsURL());
  const fs::path folder = storeFolder();
  const std::vector<std::string> command{ZIVUZOVE_EXECUTABLE, "run", "one"};

  const auto full = testsupport::runInPrivateMounts(
      [&] {
        if (!testsupport::mountSmallDisk(folder, 64 * 1024)) return false;
        testsupport::writeText(folder / "workflows.json", workflows);
        return testsupport::fillUp(folder);
      },
      command);
  if (!full) GTEST_SKIP() << "no mount namespace can be made here";
  EXPECT_EQ(full->status, 0) << full->err;
  EXPECT_TRUE(full->out.starts_with("Workflow 'One' finished with status succeeded")) << full->out;
  EXPECT_EQ(full->err, "Warning: " + store().historyURL().string() +
                           ": cannot be written: No space left on device. This run was not recorded; the file is left "
                           "unchanged.\n");

  const auto readOnly = testsupport::runInPrivateMounts([&] { return testsupport::bindReadOnly(folder); }, command);
  ASSERT_TRUE(readOnly);
  EXPECT_EQ(readOnly->status, 0) << readOnly->err;
  EXPECT_EQ(readOnly->err, "Warning: " + (folder / "run-history.lock").string() +
                               ": cannot be opened: Read-only file system. This run was not recorded; "
                               "run-history.json is left unchanged.\n");
  EXPECT_FALSE(fs::exists(store().historyURL()));
}
}  // namespace
}  // namespace zivuzove
