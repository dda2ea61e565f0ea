/*
 * Checks how a suite command turns into the argument list of a command-line tool. Table rows pass
 * a kind with an optional process id, name and payload through one helper, which builds an
 * envelope, asks for its invocation and returns the arguments, or nothing when there is no
 * invocation. A last test looks at which app's tool is chosen. The tests share no state, and the
 * rows do not depend on one another.
 */
#include "TarnKit/System/TarnSuiteCLIInvocation.hpp"

#include "TarnKit/System/TarnSuiteCommandEnvelope.hpp"

#include <gtest/gtest.h>

using namespace tarnkit;

namespace {

using K = TarnSuiteCommandKind;
using A = TarnSuiteApp;
using Args = std::vector<std::string>;

// Rows fill this in member order, so {4242, "Safari", {}} is a pid and a name with no payload. A
// field left as {} is absent, which is a different input from a blank string even where both end
// alike.
struct Inputs {
  std::optional<std::int32_t> pid;
  std::optional<std::string> name;
  std::optional<std::string> payload;
};

struct Case {
  const char* what;
  K kind;
  Inputs in;
  std::optional<Args> expected;  // none: no invocation
};

// Sender and addressee are the same for each row, so differences between rows come from the kind
// and the three inputs alone.
std::optional<Args> argumentsFor(K kind, const Inputs& in) {
  TarnSuiteCommandEnvelope command{platform::UUID(), platform::now(), A::zivuZove, A::tarnRAM, kind,
                                   in.pid,           in.name,         in.payload};
  auto invocation = TarnSuiteCLIInvocation::forCommand(command);
  if (!invocation) return std::nullopt;
  return invocation->arguments;
}

// Toggle payloads are trimmed and compared without regard to case: "  Enabled  " gives on,
// "DISABLED" and "0" give off, and "yes" or no payload gives toggle. Freezing pid 0 or 1 yields
// nothing, while killing a tree with pid 1 moves on to the name.
TEST(TarnSuiteCLIInvocation, InputsAreNormalisedAndChosenAsEachRowSays) {
  // Database payloads are tried as JSON first, then split at "::", then taken whole with the name
  // as the path. So "{x::y" is broken JSON but still splits into "{x" and "y", while "::SELECT"
  // has an empty left side and is passed on whole after "/n.db".
  const std::string dbPath = "/Users/me/data.sqlite";
  const Case cases[] = {
      {"freeze with pid and name",
       K::ramFreezePID,
       {4242, "Safari", {}},
       Args{"freeze", "4242", "--json", "--name", "Safari"}},
      {"freeze with pid 1", K::ramFreezePID, {1, "Safari", {}}, std::nullopt},
      {"freeze with pid 0", K::ramFreezePID, {0, {}, {}}, std::nullopt},
      {"freeze without pid", K::ramFreezePID, {{}, "Safari", {}}, std::nullopt},
      {"kill tree prefers pid", K::killProcessTree, {4242, "name", "payload"}, Args{"kill-tree", "4242", "--json"}},
      {"kill tree then name", K::killProcessTree, {1, "name", "payload"}, Args{"kill-tree", "name", "--json"}},
      {"kill tree then payload", K::killProcessTree, {{}, {}, "payload"}, Args{"kill-tree", "payload", "--json"}},
      {"toggle Enabled with spaces", K::voltToggleTopUp, {{}, {}, "  Enabled  "}, Args{"topup", "on", "--json"}},
      {"toggle yes", K::voltToggleTopUp, {{}, {}, "yes"}, Args{"topup", "toggle", "--json"}},
      {"toggle none", K::voltToggleTopUp, {}, Args{"topup", "toggle", "--json"}},
      {"toggle 0", K::dnsToggleShield, {{}, {}, "0"}, Args{"shield", "off", "--json"}},
      {"toggle DISABLED", K::wallToggleLockdown, {{}, {}, "DISABLED"}, Args{"lockdown", "off", "--json"}},
      {"toggle true", K::vpnToggleKillSwitch, {{}, {}, "true"}, Args{"killswitch", "on", "--json"}},
      {"toggle False", K::focusToggleShield, {{}, {}, "False"}, Args{"shield", "off", "--json"}},
      {"db from JSON file and query",
       K::dbRunQuery,
       {{}, {}, R"({"file": "/Users/me/data.sqlite", "query": "SELECT 1"})"},
       Args{"query", dbPath, "SELECT 1", "--json"}},
      {"db JSON prefers path and sql",
       K::dbRunQuery,
       {{}, {}, R"({"path":" /a.db ","file":"/b.db","sql":"S","query":"Q"})"},
       Args{"query", "/a.db", "S", "--json"}},
      {"db from path::query",
       K::dbRunQuery,
       {{}, {}, dbPath + " :: SELECT 1"},
       Args{"query", dbPath, "SELECT 1", "--json"}},
      {"db from name and query", K::dbRunQuery, {{}, dbPath, "SELECT 1"}, Args{"query", dbPath, "SELECT 1", "--json"}},
      {"db query alone", K::dbRunQuery, {{}, {}, "SELECT 1"}, std::nullopt},
      {"db JSON with empty path falls to the name",
       K::dbRunQuery,
       {{}, "/n.db", R"({"path":"","sql":"S"})"},
       Args{"query", "/n.db", R"({"path":"","sql":"S"})", "--json"}},
      {"db broken JSON falls to ::", K::dbRunQuery, {{}, {}, "{x::y"}, Args{"query", "{x", "y", "--json"}},
      {"db :: with empty side falls to the name",
       K::dbRunQuery,
       {{}, "/n.db", "::SELECT"},
       Args{"query", "/n.db", "::SELECT", "--json"}},
      {"sheet from path::query",
       K::sheetRunSQL,
       {{}, {}, "a.csv::SELECT *"},
       Args{"sql", "a.csv", "SELECT *", "--json"}},
      {"blank payload is absent (ask)", K::mindAskPrompt, {{}, {}, " \n\t "}, std::nullopt},
      {"blank payload is absent (snapshots)",
       K::rescueScanSnapshots,
       {{}, {}, " \n\t "},
       Args{"snapshots", "/", "--json"}},
      {"payload with quotes stays one argument",
       K::mindAskPrompt,
       {{}, {}, R"(say "hi"; rm -rf ~)"},
       Args{"ask", R"(say "hi"; rm -rf ~)", "--json"}},
      {"save ignores a name without payload", K::readSaveURL, {{}, "Title", {}}, Args{"save", "--clipboard", "--json"}},
      {"snapshot with name and payload", K::vmCreateSnapshot, {{}, "vm1", "snap"}, Args{"snapshot", "vm1", "snap"}},
      {"snapshot with name only", K::vmCreateSnapshot, {{}, "vm1", {}}, Args{"snapshot", "vm1"}},
      {"snapshot with payload only", K::vmCreateSnapshot, {{}, {}, "snap"}, Args{"snapshot", "snap"}},
      {"run workflow prefers name", K::flowRunWorkflow, {{}, "Nightly", "Other"}, Args{"run", "Nightly", "--json"}},
      {"run workflow from payload", K::flowRunWorkflow, {{}, " ", "Other"}, Args{"run", "Other", "--json"}},
      {"block prefers name", K::wallBlockProcess, {{}, "proc", "payload"}, Args{"block", "proc", "--json"}},
      {"backup plan from name", K::backupRunPlan, {{}, "Daily", {}}, Args{"run", "Daily"}},
      {"overlay kind has none", K::ramToggleHUD, {4242, "n", "p"}, std::nullopt},
      {"open-UI kind has none", K::finderOpenPath, {4242, "n", "/tmp"}, std::nullopt},
      {"headless kind without a tool form", K::musicNextTrack, {4242, "n", "p"}, std::nullopt},
  };
  for (const auto& c : cases) {
    // An expected none equals only a none result, so such a row fails if any argument list comes
    // back.
    EXPECT_EQ(argumentsFor(c.kind, c.in), c.expected) << c.what;
  }
}

// The envelope is addressed to tarnKill, but offloading is done by tarnRAM's tool, so the kind has
// to override the addressee.
TEST(TarnSuiteCLIInvocation, TargetAppComesFromTheKind) {
  TarnSuiteCommandEnvelope command{platform::UUID(),   platform::now(), A::zivuZove,  A::tarnKill,
                                   K::ramSmartOffload, std::nullopt,    std::nullopt, std::nullopt};
  auto invocation = TarnSuiteCLIInvocation::forCommand(command);
  ASSERT_TRUE(invocation);
  EXPECT_EQ(invocation->targetApp, A::tarnRAM);
}

}  // namespace
