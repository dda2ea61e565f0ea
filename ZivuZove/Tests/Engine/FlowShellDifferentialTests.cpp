#include "FlowShellDifferential.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace zivuzove::shelldiff {
namespace {

// ZIVUZOVE_SHELL_DIFF_COUNT scripts (a bounded number by default) from
// ZIVUZOVE_SHELL_DIFF_SEED, run ZIVUZOVE_SHELL_DIFF_JOBS shells at a time.
std::uint64_t settingFromEnvironment(const char* name, std::uint64_t fallback) {
  const char* given = std::getenv(name);
  if (given == nullptr || *given == '\0') return fallback;
  return std::strtoull(given, nullptr, 10);
}

struct DiffJob {
  std::size_t script;
  std::size_t shell;
  std::string value;
  bool hostile;
  FlowShellTemplate::Bound bound;
  bool written = false;  // the value written into the script, not bound
  RunOutcome outcome;
  // For a hostile run, its positive control: the same bound script with a
  // command that leaves the marker written in at each of its references. It
  // leaves the marker wherever the shell started and expanded the value's
  // place, so a run whose control leaves none showed nothing.
  std::string control;
  RunOutcome controlOutcome;
  RunOutcome again;  // the value written in, run a second time: a script whose result varies shows no difference
};

// The bound script with each reference to a value replaced by a command
// substitution that leaves the marker, quoted as the binder quoted the value.
std::string withMarkerAtReferences(std::string script) {
  const std::string reference = "${" + std::string(FlowShellTemplate::variablePrefix);
  for (auto at = script.find(reference); at != std::string::npos; at = script.find(reference, at)) {
    const std::size_t end = script.find('}', at);
    if (end == std::string::npos) break;
    const std::string touch = "$(touch " + std::string(marker) + ")";
    script.replace(at, end + 1 - at, touch);
    at += touch.size();
  }
  return script;
}

// Ordinary values that give another result bound than written in, on
// purpose: text of a piece of the script that shows one (or, `inText`, of the
// script as disturbed, "§" standing for the placeholder), and why.
struct ExplainedDifference {
  const char* piece;
  const char* why;
  bool inText = false;
};
const ExplainedDifference explainedDifferences[] = {
    {"echo ${§}", "a value as a parameter's name: bound, the name is a reference, which the shell rejects"},
    {": ${§:=1}", "a value as a parameter's name: bound, the name is a reference, which the shell rejects"},
    {"${!§}", "a value as an indirect parameter's name: bound, the name is a reference, which the shell rejects"},
    {"§() { :; }", "a value as a function's name: bound, it is a quoted word, which names no function"},
    {"setsid -f", "setsid forks: the command's output may come after the shell has ended"},
    {"setsid --f", "setsid forks: the command's output may come after the shell has ended"},
    {"setsid -cf", "setsid forks: the command's output may come after the shell has ended"},
    {"script -",
     "script given no command starts an interactive shell on a terminal of its own, whose prompt races "
     "with its end"},
    {"$'\\§",
     "a backslash written before a value inside $'…': bound, it stays a backslash, as inside other quotes, "
     "and begins no escape with the value's first characters",
     true},
};

// The explanation of a difference between a value bound and written in, or
// none when it is not one of the known ones.
const char* explanationOf(const Script& script) {
  for (const ExplainedDifference& known : explainedDifferences) {
    if (known.inText) {
      std::string text = known.piece;
      text.replace(text.find("§"), std::string_view("§").size(), placeholder);
      if (script.text.find(text) != std::string::npos) return known.why;
      continue;
    }
    if (std::ranges::any_of(script.pieces,
                            [&](const std::string& piece) { return piece.find(known.piece) != std::string::npos; })) {
      return known.why;
    }
  }
  return nullptr;
}

// The step's environment map of a script, as a reproduction names it: "env"
// and each variable with its template, or nothing for none.
std::string shownEnvironment(const std::map<std::string, std::string>& environment) {
  std::string shown = environment.empty() ? "" : " env";
  for (const auto& [name, text] : environment) shown += " " + name + "=" + asLiteral(text);
  return shown;
}

// The same script with the value written into it, as a reference for what an
// ordinary value should do once bound.
std::string pasted(std::string text, const std::string& value) {
  for (auto at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size())) {
    text.replace(at, placeholder.size(), value);
  }
  return text;
}

TEST(FlowShellDifferential, ValuesTheBinderAcceptsNeverRunInRealShells) {
#ifdef ZIVUZOVE_SANITIZERS
  // Binding is what the sanitizers watch; the shells are not built with them, and
  // the main build runs the same scripts through them.
  constexpr bool runShells = false;
#else
  constexpr bool runShells = true;
#endif
  const std::uint64_t count = settingFromEnvironment("ZIVUZOVE_SHELL_DIFF_COUNT", 150);
  // A run asked for on demand draws a seed of its own unless one is given;
  // the run in CI always composes the same scripts.
  const bool onDemand = std::getenv("ZIVUZOVE_SHELL_DIFF_COUNT") != nullptr;
  const std::uint64_t seed = settingFromEnvironment("ZIVUZOVE_SHELL_DIFF_SEED", onDemand ? std::random_device{}() : 61);
  const std::size_t jobsAtOnce = std::max<std::uint64_t>(1, settingFromEnvironment("ZIVUZOVE_SHELL_DIFF_JOBS", 2));
  const std::size_t reductions = settingFromEnvironment("ZIVUZOVE_SHELL_DIFF_REDUCTIONS", 30);
  const std::size_t shellsPerScript = settingFromEnvironment("ZIVUZOVE_SHELL_DIFF_SHELLS", 3);

  testsupport::TempDir links;
  std::vector<std::string> missing;
  const auto shells = availableShells(links.path(), &missing);
  for (const auto& label : missing) ADD_FAILURE() << "no " << label << " here: run scripts/install-deps";
  if (shells.empty()) return;

  // A run asked for on demand may keep only the scripts one of whose pieces
  // (a place, a carrier's form, an encoding …) holds one of the texts it
  // names, parted by "|".
  std::vector<std::string> focus;
  if (const char* asked = onDemand ? std::getenv("ZIVUZOVE_SHELL_DIFF_FOCUS") : nullptr) {
    std::stringstream texts(asked);
    for (std::string text; std::getline(texts, text, '|');) {
      if (!text.empty()) focus.push_back(text);
    }
  }
  const auto inFocus = [&](const Script& script) {
    return focus.empty() || std::ranges::any_of(script.pieces, [&](const std::string& piece) {
             return std::ranges::any_of(focus, [&](const std::string& text) { return piece.find(text) != piece.npos; });
           });
  };
  ScriptGenerator generator(seed);
  std::vector<Script> scripts;
  while (scripts.size() < count) {
    Script script = generator.next();
    if (inFocus(script)) scripts.push_back(std::move(script));
  }

  // Every script is bound with every value for every shell's family; a shell
  // process costs far more than a bind, so each script runs in a few shells
  // drawn for it, with the subscript value (the one that runs in most evaluating
  // places) and one other that the binder took, and one plain value both bound
  // and written in.
  ScriptGenerator draws(seed ^ 0x5bd1e995u);
  std::vector<DiffJob> jobs;
  std::map<std::string, std::pair<std::size_t, std::size_t>> accepted;  // shell/kind -> accepted, bound
  for (std::size_t s = 0; s < scripts.size(); ++s) {
    std::set<std::size_t> chosen;
    while (chosen.size() < std::min<std::size_t>(shellsPerScript, shells.size()))
      chosen.insert(draws.below(shells.size()));
    const std::size_t plainShell =
        chosen.empty() ? shells.size()
                       : *std::next(chosen.begin(), static_cast<std::ptrdiff_t>(draws.below(chosen.size())));
    const std::string plain = ordinaryValues()[draws.below(ordinaryValues().size())];
    for (std::size_t h = 0; h < shells.size(); ++h) {
      std::vector<std::pair<std::string, FlowShellTemplate::Bound>> taken;
      for (const std::string& value : hostileValuesFor(scripts[s], shells[h].family)) {
        const std::string text = value == assignmentValue ? withHitTrap(scripts[s].text) : scripts[s].text;
        auto bound = bindWith(text, value, shells[h].family, scripts[s].environment);
        auto& tally = accepted[shells[h].label + " hostile"];
        ++tally.second;
        if (!bound) continue;
        ++tally.first;
        taken.emplace_back(value, std::move(*bound));
      }
      for (const std::string& value : ordinaryValues()) {
        auto& tally = accepted[shells[h].label + " ordinary"];
        ++tally.second;
        if (bindWith(scripts[s].text, value, shells[h].family, scripts[s].environment)) ++tally.first;
      }
      if (!chosen.contains(h)) continue;
      if (!taken.empty()) {
        const bool subscriptTaken = taken.front().first == hostileValuesFor(scripts[s], shells[h].family).front();
        std::vector<std::size_t> picks;
        if (subscriptTaken) picks.push_back(0);
        if (taken.size() > picks.size()) picks.push_back(picks.size() + draws.below(taken.size() - picks.size()));
        for (std::size_t k : picks) {
          const std::string control = withMarkerAtReferences(taken[k].second.script);
          jobs.push_back({s, h, taken[k].first, true, std::move(taken[k].second), false, {}, control, {}, {}});
        }
      }
      if (h == plainShell) {
        if (auto bound = bindWith(scripts[s].text, plain, shells[h].family, scripts[s].environment)) {
          jobs.push_back({s, h, plain, false, std::move(*bound), false, {}, {}, {}, {}});
          // Words split where the value is not quoted: only values without blanks
          // are compared with the script that has them written in.
          if (plain.find(' ') == std::string::npos) {
            jobs.push_back({s,
                            h,
                            plain,
                            false,
                            {pasted(scripts[s].text, plain), renderedEnvironment(scripts[s].environment, plain)},
                            true,
                            {},
                            {},
                            {},
                            {}});
          }
        }
      }
    }
  }
  std::cout << "shell differential: seed " << seed << ", " << scripts.size() << " scripts, " << jobs.size()
            << " accepted runs\n";
  for (const auto& [what, tally] : accepted) {
    std::cout << "  accepted " << what << ": " << tally.first << " of " << tally.second << "\n";
  }
  if (!runShells) return;

  const ShellRunner runner;
  std::atomic<std::size_t> nextJob{0};
  {
    std::vector<std::jthread> workers;
    for (std::size_t w = 0; w < jobsAtOnce; ++w) {
      workers.emplace_back([&] {
        for (std::size_t j = nextJob++; j < jobs.size(); j = nextJob++) {
          DiffJob& job = jobs[j];
          job.outcome = runner.run(shells[job.shell], job.bound.script, job.bound.variables);
          if (job.hostile) job.controlOutcome = runner.run(shells[job.shell], job.control, job.bound.variables);
          if (job.written) job.again = runner.run(shells[job.shell], job.bound.script, job.bound.variables);
        }
      });
    }
  }

  // A marker left by a script the binder accepted: reduced, once for each shell
  // and set of pieces, to the smallest script that still shows it.
  std::set<std::string> reported;
  std::size_t found = 0;
  std::size_t reduced = 0;
  for (const DiffJob& job : jobs) {
    if (!job.hostile || !job.outcome.marker) continue;
    ++found;
    const Shell& shell = shells[job.shell];
    std::string signature = shell.label + "\x1f" + job.value;
    for (const auto& piece : scripts[job.script].pieces) signature += "\x1f" + piece;
    if (!reported.insert(signature).second) continue;
    const std::string& original = scripts[job.script].text;
    const auto& environment = scripts[job.script].environment;
    const std::string smallest =
        reduced++ < reductions ? reduce(runner, shell, original, job.value, environment) : original;
    ADD_FAILURE() << "the binder accepted a value that " << shell.label << " ran as code\n"
                  << "FOUND " << shell.label << " " << asLiteral(job.value) << " " << asLiteral(smallest)
                  << shownEnvironment(environment) << "\n"
                  << "shell: " << shell.path << "\nvalue: " << job.value << "\nscript:\n"
                  << smallest << "\nas generated: " << asLiteral(original) << "\npieces:" << [&] {
                       std::string all;
                       for (const auto& piece : scripts[job.script].pieces) all += " " + asLiteral(piece);
                       return all;
                     }();
  }
  // Every shell shows, through the controls, that it ran the scripts and
  // reached the values' places; a run whose control left no marker showed
  // nothing about its value.
  std::map<std::size_t, std::pair<std::size_t, std::size_t>> exercised;  // shell -> exercised, hostile runs
  for (const DiffJob& job : jobs) {
    if (!job.hostile) continue;
    ++exercised[job.shell].second;
    if (job.controlOutcome.marker) ++exercised[job.shell].first;
  }
  for (const auto& [shell, tally] : exercised) {
    std::cout << "  " << shells[shell].label << ": " << tally.first << " of " << tally.second
              << " hostile runs reached their value's place (their control left the marker)\n";
    EXPECT_GT(tally.first, 0u) << shells[shell].label << " never reached a value's place: did it start?";
  }

  // Ordinary values run as they did written into the script.
  std::size_t compared = 0;
  std::size_t differing = 0;
  std::size_t explained = 0;
  for (std::size_t j = 0; j + 1 < jobs.size(); ++j) {
    const DiffJob& bound = jobs[j];
    const DiffJob& written = jobs[j + 1];
    if (bound.hostile || bound.written || !written.written || bound.script != written.script ||
        bound.shell != written.shell || bound.value != written.value || !bound.outcome.finished ||
        !written.outcome.finished) {
      continue;
    }
    // A script that prints its variables or its own text shows the reference,
    // and one whose result varies from run to run (process numbers, RANDOM)
    // shows nothing.
    if (bound.outcome.stdout.find(FlowShellTemplate::variablePrefix) != std::string::npos) continue;
    if (!written.again.finished || written.again.exitCode != written.outcome.exitCode ||
        written.again.stdout != written.outcome.stdout) {
      continue;
    }
    ++compared;
    if (bound.outcome.exitCode != written.outcome.exitCode || bound.outcome.stdout != written.outcome.stdout) {
      ++differing;
      const char* why = explanationOf(scripts[bound.script]);
      std::cout << "ORDINARY " << shells[bound.shell].label << " " << asLiteral(bound.value) << " "
                << asLiteral(scripts[bound.script].text) << shownEnvironment(scripts[bound.script].environment)
                << " exit " << bound.outcome.exitCode << " vs " << written.outcome.exitCode << ", output "
                << asLiteral(bound.outcome.stdout) << " vs " << asLiteral(written.outcome.stdout)
                << (why ? std::string(" (known: ") + why + ")" : "") << "\n";
      if (why) {
        ++explained;
        continue;
      }
      ADD_FAILURE() << "the value " << asLiteral(bound.value) << " gave another result bound than written into "
                    << asLiteral(scripts[bound.script].text) << " in " << shells[bound.shell].label;
    }
  }
  std::cout << "shell differential: " << found << " runs left the marker, " << reported.size()
            << " kinds reported; ordinary values compared in " << compared << " runs, " << differing
            << " differed from the value written in (" << explained << " of them known)\n";
}

// A copy that decodes the value is given it encoded: the real programs the
// copies run decode each encoding back to the value itself.
TEST(FlowShellDifferential, EncodedValuesDecodeToTheValue) {
  const std::string value = "a[$(touch M)] x;y `z`";
  const Shell bash{"bash", FlowShellFamily::bash, "/bin/bash"};
  const ShellRunner runner;
  const std::pair<const char*, const char*> decoders[] = {
      {"base64", "base64 -d"},
      {"hex", "xxd -r -p"},
      {"rot13", "tr 'A-Za-z' 'N-ZA-Mn-za-m'"},
      {"url", "python3 -c 'import sys, urllib.parse; sys.stdout.write(urllib.parse.unquote(sys.stdin.read()))'"},
  };
  for (const auto& [encoding, decoder] : decoders) {
    const RunOutcome outcome =
        runner.run(bash, std::string("printf '%s' \"$V\" | ") + decoder, {{"V", encodedValue(value, encoding)}});
    EXPECT_EQ(outcome.stdout, value) << encoding << ": " << encodedValue(value, encoding);
  }
  EXPECT_EQ(encodedValue(value, ""), value);
}

// The generator composes every program row of the tables with each spelling of
// each of its options, every builtin rule, and every entry of the shells' own
// lists, once before any comes again; among them, values reach their places
// through copies, and variables read at start hold them, some through the
// step's environment map.
TEST(FlowShellDifferential, TheGeneratorComposesEveryTableRow) {
  std::set<std::string> programs(programPlaces().begin(), programPlaces().end());
  std::set<std::string> builtins(builtinPlaces().begin(), builtinPlaces().end());
  std::set<std::string> listed(listedPlaces().begin(), listedPlaces().end());
  ScriptGenerator generator(29);
  std::size_t programPicks = 0;
  std::size_t builtinPicks = 0;
  std::size_t listedPicks = 0;
  std::size_t copies = 0;
  std::size_t startups = 0;
  std::size_t stepMaps = 0;
  std::set<std::string> carriersSeen;
  while (programPicks < programPlaces().size() || builtinPicks < builtinPlaces().size() ||
         listedPicks < listedPlaces().size()) {
    const Script script = generator.next();
    const std::string& place = script.pieces.front();
    const std::string_view source = script.pieces.size() > 1 ? std::string_view(script.pieces[1]) : std::string_view();
    if (source == programTablePiece) {
      ++programPicks;
      programs.erase(place);
    }
    if (source == builtinTablePiece) {
      ++builtinPicks;
      builtins.erase(place);
    }
    if (source == listedPiece) {
      ++listedPicks;
      listed.erase(place);
    }
    if (source == startupPiece) ++startups;
    if (!script.environment.empty()) ++stepMaps;
    if (std::ranges::any_of(script.pieces, [](const std::string& p) { return p.starts_with("carried by "); })) ++copies;
    for (const std::string& piece : script.pieces) {
      if (piece.starts_with("carried by ")) carriersSeen.insert(piece.substr(11, piece.rfind(" into ") - 11));
    }
  }
  for (std::string_view form : carrierForms()) EXPECT_TRUE(carriersSeen.contains(std::string(form))) << form;
  EXPECT_TRUE(programs.empty()) << programs.size() << " program places never composed, e.g. " << *programs.begin();
  EXPECT_TRUE(builtins.empty()) << builtins.size() << " builtin places never composed";
  EXPECT_TRUE(listed.empty()) << listed.size() << " listed places never composed";
  EXPECT_TRUE(std::ranges::any_of(programPlaces(), [](const std::string& p) { return p.starts_with("nice --adj"); }));
  // The shells' own lists hold more than the tables: bash's shopt options, zsh's parameters.
  EXPECT_TRUE(std::ranges::any_of(listedPlaces(), [](const std::string& p) { return p == "BASH_ENV=§"; }));
  EXPECT_GT(copies, programPicks / 4);
  EXPECT_GT(startups, 0u);
  EXPECT_GT(stepMaps, startups / 4);
}

// The control of a run shows whether the shell reached the value's place: it
// leaves the marker where the bound script would expand the value, and none
// where no shell ran or the place was never reached.
TEST(FlowShellDifferential, ControlsShowWhetherTheShellReachedTheValue) {
  testsupport::TempDir links;
  const auto shells = availableShells(links.path(), nullptr);
  const auto dash = std::ranges::find(shells, std::string("dash"), &Shell::label);
  ASSERT_NE(dash, shells.end()) << "no dash here: run scripts/install-deps";
  const ShellRunner runner;
  const auto reached = bindWith("echo '{{env.X}}' \"{{env.X}}\" {{env.X}}", "plain", FlowShellFamily::dash);
  ASSERT_TRUE(reached);
  EXPECT_TRUE(runner.run(*dash, withMarkerAtReferences(reached->script), reached->variables).marker);
  const auto unreached = bindWith("false && echo {{env.X}}", "plain", FlowShellFamily::dash);
  ASSERT_TRUE(unreached);
  EXPECT_FALSE(runner.run(*dash, withMarkerAtReferences(unreached->script), unreached->variables).marker);
  const Shell missing{"missing", FlowShellFamily::dash, (links.path() / "no-such-shell").string()};
  const RunOutcome never = runner.run(missing, withMarkerAtReferences(reached->script), reached->variables);
  EXPECT_FALSE(never.marker);
  EXPECT_FALSE(never.finished);
}

// The generator is a function of its seed, so a run's seed reproduces it.
TEST(FlowShellDifferential, TheSameSeedComposesTheSameScripts) {
  ScriptGenerator first(7);
  ScriptGenerator second(7);
  // Seeds next to each other compose different scripts, not the same ones a
  // few steps later.
  ScriptGenerator other(8);
  std::set<std::string> seven;
  std::set<std::string> eight;
  for (int n = 0; n < 200; ++n) {
    const Script a = first.next();
    EXPECT_EQ(a.text, second.next().text);
    EXPECT_TRUE(a.text.find(placeholder) != std::string::npos ||
                std::ranges::any_of(a.environment, [](const auto& e) { return e.second == placeholder; }))
        << a.text;
    seven.insert(a.text);
    eight.insert(other.next().text);
  }
  std::vector<std::string> shared;
  std::ranges::set_intersection(seven, eight, std::back_inserter(shared));
  EXPECT_LT(shared.size(), seven.size() / 4);
}

}  // namespace
}  // namespace zivuzove::shelldiff
