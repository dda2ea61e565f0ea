/*
 * Maps a command's kind and inputs to the app and the argument list of a tool run; nothing is
 * started here. forCommand first boils payload, target name and process id down to Inputs, so
 * blank text and unusable ids count as absent, and invocationTable then picks the row for the
 * kind. runWith and runOptional assemble the list as verb, input, then options. A path or a query
 * stays a single list element, however many spaces it holds. A result of none means that the kind
 * has no row or that a needed input is missing.
 */
#include "TarnKit/System/TarnSuiteCLIInvocation.hpp"

#include "TarnKit/System/TarnSuiteCommandEnvelope.hpp"

#include "Platform/Json/Json.hpp"
#include "Platform/Text/Text.hpp"

namespace tarnkit {

namespace {

using Args = std::vector<std::string>;
using Kind = TarnSuiteCommandKind;
using App = TarnSuiteApp;

// A present result is non-empty and free of outer whitespace, so the rows below test for presence
// alone.
std::optional<std::string> trimmedOrNone(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string t = platform::text::trimmed(*text);
  if (t.empty()) return std::nullopt;
  return t;
}

// The command's inputs as every row of the table reads them.
struct Inputs {
  std::optional<std::string> P;    // payload, trimmed, empty counts as absent
  std::optional<std::string> N;    // target name, the same
  std::optional<std::string> PID;  // process id in decimal, only when above 1

  explicit Inputs(const TarnSuiteCommandEnvelope& c) : P(trimmedOrNone(c.payload)), N(trimmedOrNone(c.targetName)) {
    // 0, 1 and negative ids count as absent: on POSIX systems 1 is the first process, and kill
    // takes 0 and negative numbers as process groups. ramFreezePID then yields none, and
    // killProcessTree turns to the name or the payload.
    if (c.targetPID && *c.targetPID > 1) PID = std::to_string(*c.targetPID);
  }

  // The on/off/toggle word of the toggle kinds.
  std::string toggleWord() const {
    if (!P) return "toggle";
    // Unknown words mean toggle, as a missing payload does: "Enabled" gives "on", "0" gives "off",
    // "later" gives "toggle".
    const std::string word = platform::text::lowercased(*P);
    for (const char* on : {"on", "enable", "enabled", "true", "1"})
      if (word == on) return "on";
    for (const char* off : {"off", "disable", "disabled", "false", "0"})
      if (word == off) return "off";
    return "toggle";
  }
};

std::optional<std::string> firstOf(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  return a ? a : b;
}

// Both members are trimmed and non-empty in a pair that reaches a row: nonEmptyPair checks it, and
// the target-name case takes texts that Inputs already trimmed.
struct PathAndQuery {
  std::string path;
  std::string query;
};

std::optional<PathAndQuery> nonEmptyPair(const std::string& path, const std::string& query) {
  PathAndQuery pair{platform::text::trimmed(path), platform::text::trimmed(query)};
  if (pair.path.empty() || pair.query.empty()) return std::nullopt;
  return pair;
}

std::optional<PathAndQuery> pairFromJSONObject(const std::string& text) {
  platform::Json json;
  try {
    json = platform::parseJson(text);
  } catch (const platform::JsonDecodeError&) {
    return std::nullopt;
  }
  if (!json.is_object()) return std::nullopt;
  // The first key that holds a string decides, and a member of another type is passed over:
  // {"path": 7, "file": "a.db"} gives "a.db". An empty string does count as found, and
  // nonEmptyPair then refuses the pair.
  auto textMember = [&](const char* first, const char* second) -> std::optional<std::string> {
    for (const char* key : {first, second}) {
      auto it = json.find(key);
      if (it != json.end() && it->is_string()) return it->get<std::string>();
    }
    return std::nullopt;
  };
  auto path = textMember("path", "file");
  auto query = textMember("sql", "query");
  if (!path || !query) return std::nullopt;
  return nonEmptyPair(*path, *query);
}

// A database file and a query: from a JSON object, from "path::query", or from
// the target name as path and the payload as query.
std::optional<PathAndQuery> pathAndQuery(const Inputs& in) {
  if (!in.P) return std::nullopt;
  const std::string& p = *in.P;
  // A payload that opens like an object but yields no pair is not refused; it falls through to the
  // two forms below.
  if (p.starts_with("{"))
    if (auto pair = pairFromJSONObject(p)) return pair;
  // Splits at the first "::" only, so later ones stay in the query: "a.db::SELECT x::text" gives
  // "a.db" and "SELECT x::text".
  if (auto at = p.find("::"); at != std::string::npos)
    if (auto pair = nonEmptyPair(p.substr(0, at), p.substr(at + 2))) return pair;
  if (in.N) return PathAndQuery{*in.N, p};
  return std::nullopt;
}

using Invocation = std::optional<TarnSuiteCLIInvocation>;

Invocation run(App app, Args arguments) { return TarnSuiteCLIInvocation{app, std::move(arguments)}; }

// A row that needs input X: none without it.
Invocation runWith(App app, const std::optional<std::string>& x, const char* verb, Args after = {}) {
  if (!x) return std::nullopt;
  Args arguments{verb, *x};
  arguments.insert(arguments.end(), after.begin(), after.end());
  return run(app, std::move(arguments));
}

// A row whose input X is left out when absent.
Invocation runOptional(App app, const char* verb, const std::optional<std::string>& x, Args after) {
  // gitRefresh without inputs gives refresh, --json; with the payload "/src/app" it gives refresh,
  // /src/app, --json.
  Args arguments{verb};
  if (x) arguments.push_back(*x);
  arguments.insert(arguments.end(), after.begin(), after.end());
  return run(app, std::move(arguments));
}

// Rows differ in which input they prefer: firstOf(P, N) takes the payload before the target name,
// firstOf(N, P) the reverse. Swapping the two changes the result whenever a command carries both.
Invocation invocationTable(Kind kind, const Inputs& in) {
  const auto& P = in.P;
  const auto& N = in.N;
  switch (kind) {
    case Kind::ramSmartOffload: return run(App::tarnRAM, {"offload", "--mode", "gentle", "--json"});
    case Kind::ramBalancedOffload: return run(App::tarnRAM, {"offload", "--mode", "balanced", "--json"});
    case Kind::ramThawAll: return run(App::tarnRAM, {"thaw", "--all", "--json"});
    case Kind::ramFreezePID: {
      // The process id is required here; the target name is no substitute and is passed along as
      // --name.
      if (!in.PID) return std::nullopt;
      Args arguments{"freeze", *in.PID, "--json"};
      if (N) arguments.insert(arguments.end(), {"--name", *N});
      return run(App::tarnRAM, std::move(arguments));
    }
    case Kind::killAllFrozen: return run(App::tarnKill, {"kill-frozen", "--json"});
    case Kind::killProcessTree: return runWith(App::tarnKill, firstOf(in.PID, firstOf(N, P)), "kill-tree", {"--json"});
    case Kind::voltToggleTopUp: return run(App::tarnVolt, {"topup", in.toggleWord(), "--json"});
    case Kind::torNewIdentity: return run(App::tarnTor, {"newnym", "--json"});
    case Kind::dnsToggleShield: return run(App::tarnDNS, {"shield", in.toggleWord(), "--json"});
    case Kind::dnsSwitchProfile: return runWith(App::tarnDNS, firstOf(P, N), "profile", {"--json"});
    case Kind::flowRunWorkflow: return runOptional(App::zivuZove, "run", firstOf(N, P), {"--json"});
    case Kind::findQuickSearch: return runWith(App::tarnFind, firstOf(P, N), "search", {"--limit", "25", "--json"});
    case Kind::readSaveURL: {
      // Without a payload the clipboard is named as the source, and a target name is then left
      // out.
      if (!P) return run(App::tarnRead, {"save", "--clipboard", "--json"});
      Args arguments{"save", *P, "--json"};
      if (N) arguments.insert(arguments.end(), {"--title", *N});
      return run(App::tarnRead, std::move(arguments));
    }
    case Kind::mindAskPrompt: return runWith(App::tarnMind, P, "ask", {"--json"});
    case Kind::mindIndexFolder: return runWith(App::tarnMind, P, "index", {"--json"});
    case Kind::dbRunQuery:
    case Kind::sheetRunSQL: {
      auto pair = pathAndQuery(in);
      if (!pair) return std::nullopt;
      const bool db = kind == Kind::dbRunQuery;
      // The payload "a.db::SELECT 1" gives query, a.db, SELECT 1, --json for dbRunQuery;
      // sheetRunSQL differs in the app and in the verb sql.
      return run(db ? App::tarnDB : App::tarnSheet, {db ? "query" : "sql", pair->path, pair->query, "--json"});
    }
    case Kind::serveParkFolder: return runWith(App::tarnServe, P, "park");
    case Kind::serveToggleTLS: return run(App::tarnServe, {"secure", P.value_or("all")});
    case Kind::containerRefresh: return run(App::tarnContainer, {"status", "--json"});
    case Kind::containerStartAll: return run(App::tarnContainer, {"start-all", "--json"});
    case Kind::containerStopAll: return run(App::tarnContainer, {"stop-all", "--json"});
    case Kind::containerPruneDangling: return run(App::tarnContainer, {"prune", "--json"});
    case Kind::gitRefresh: return runOptional(App::tarnGit, "refresh", firstOf(P, N), {"--json"});
    case Kind::gitGenerateAICommit: return runOptional(App::tarnGit, "ai-commit", firstOf(P, N), {"--json"});
    case Kind::diskRefreshDrives: return run(App::tarnDisk, {"list", "--json"});
    case Kind::diskEjectAllExternal: return run(App::tarnDisk, {"eject-all", "--json"});
    case Kind::wallToggleLockdown: return run(App::tarnWall, {"lockdown", in.toggleWord(), "--json"});
    case Kind::wallSetMode: return runWith(App::tarnWall, firstOf(P, N), "mode", {"--json"});
    case Kind::wallSwitchProfile: return runWith(App::tarnWall, firstOf(P, N), "profile", {"--json"});
    case Kind::wallBlockProcess: return runWith(App::tarnWall, firstOf(N, P), "block", {"--json"});
    case Kind::vmRefresh: return run(App::tarnVM, {"list", "--json"});
    case Kind::vmStartMachine: return runWith(App::tarnVM, firstOf(N, P), "start", {"--headless"});
    case Kind::vmStopMachine: return runWith(App::tarnVM, firstOf(N, P), "stop");
    case Kind::vmCreateSnapshot:
      // With the name "dev" and the payload "before-update" this gives snapshot, dev,
      // before-update. Without a name the payload moves into the name's place, and with neither
      // the result is none.
      if (N) return runOptional(App::tarnVM, "snapshot", N, P ? Args{*P} : Args{});
      return runWith(App::tarnVM, P, "snapshot");
    case Kind::photoQuickUpscale: return runWith(App::tarnPhoto, firstOf(P, N), "upscale", {"--scale", "2", "--json"});
    case Kind::photoRemoveBackground: return runWith(App::tarnPhoto, firstOf(P, N), "remove-bg", {"--json"});
    case Kind::phoneScanDevices: return run(App::tarnPhone, {"scan", "--json"});
    case Kind::phoneStartBackup: return runOptional(App::tarnPhone, "backup", firstOf(P, N), {"--json"});
    case Kind::phoneExportMessages: return runOptional(App::tarnPhone, "export-messages", firstOf(P, N), {"--json"});
    case Kind::rescueScanSnapshots: return run(App::tarnRescue, {"snapshots", P.value_or("/"), "--json"});
    case Kind::vpnSwitchTopology: return runWith(App::tarnVPN, P, "mode", {"--json"});
    case Kind::vpnToggleKillSwitch: return run(App::tarnVPN, {"killswitch", in.toggleWord(), "--json"});
    case Kind::vpnImportURI: return runWith(App::tarnVPN, P, "import", {"--json"});
    case Kind::backupRunAll: return run(App::tarnBackup, {"run", "--all"});
    case Kind::backupRunPlan: {
      auto plan = firstOf(P, N);
      // Without payload and name this runs what backupRunAll runs, so a blank plan name widens the
      // run to --all.
      return run(App::tarnBackup, plan ? Args{"run", *plan} : Args{"run", "--all"});
    }
    case Kind::focusToggleShield: return run(App::tarnFocus, {"shield", in.toggleWord(), "--json"});
    case Kind::focusSyncProjectRules: return run(App::tarnFocus, {"sync-rules", "--json"});
    case Kind::taskRefreshFromFocus: return run(App::tarnTask, {"status", "--json"});
    case Kind::taskCompleteTask: return runWith(App::tarnTask, P, "done");
    // A kind without a row gets none, and runCLI passes that on. Because of this default, the
    // usual compiler warning about an unhandled enumerator stays silent for a new kind without a
    // row.
    default: return std::nullopt;
  }
}

}  // namespace

std::optional<TarnSuiteCLIInvocation> TarnSuiteCLIInvocation::forCommand(const TarnSuiteCommandEnvelope& command) {
  // The temporary Inputs lives until the call has returned, and the result holds copies, so the
  // table's references to P and N do not outlive it.
  return invocationTable(command.kind, Inputs(command));
}

}  // namespace tarnkit
