// A command addressed to the workflow app through a "zivuzove://" URL: run, dry-run
// or switch a workflow, pause or resume all, or come to the front. The host app
// hands every URL it is opened with to `parse` and acts on what comes back; which
// workflow an identifier names is the host's business.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace zivuzove {

struct FlowURLCommand {
  struct Run {
    std::string identifier{};
    bool operator==(const Run&) const = default;
  };
  struct DryRun {
    std::string identifier{};
    bool operator==(const DryRun&) const = default;
  };
  struct Toggle {
    std::string identifier{};
    std::optional<bool> enabled{};  // the wanted state, when the URL gives one
    bool operator==(const Toggle&) const = default;
  };
  struct Open {
    bool operator==(const Open&) const = default;
  };
  struct PauseAll {
    bool operator==(const PauseAll&) const = default;
  };
  struct ResumeAll {
    bool operator==(const ResumeAll&) const = default;
  };

  using Value = std::variant<Run, DryRun, Toggle, Open, PauseAll, ResumeAll>;
  Value value;

  FlowURLCommand() : value(Open{}) {}
  template <class Case>
  requires std::is_constructible_v<Value, Case> FlowURLCommand(Case command) : value(std::move(command)) {}

  template <class Case>
  const Case* as() const {
    return std::get_if<Case>(&value);
  }

  // The command a URL names, or none when it is not a command of this scheme.
  // No side effects; never fails.
  static std::optional<FlowURLCommand> parse(std::string_view url);

  bool operator==(const FlowURLCommand&) const = default;
};

}  // namespace zivuzove
