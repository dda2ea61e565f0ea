// How a suite command travelled: as a run of the sibling's command-line tool
// (named), through the running app's command file and notice, by launching the
// app to pick up the file, or not at all. Part of every TarnSuiteCommandResult.
#pragma once

#include <string>
#include <variant>

namespace tarnkit {

class TarnSuiteCommandTransport {
 public:
  struct CLI {
    std::string binaryName;
    friend bool operator==(const CLI&, const CLI&) = default;
  };
  struct LiveDaemonSilentIPC {
    friend bool operator==(const LiveDaemonSilentIPC&, const LiveDaemonSilentIPC&) = default;
  };
  struct GUILaunch {
    friend bool operator==(const GUILaunch&, const GUILaunch&) = default;
  };
  struct Unavailable {
    friend bool operator==(const Unavailable&, const Unavailable&) = default;
  };
  using Value = std::variant<CLI, LiveDaemonSilentIPC, GUILaunch, Unavailable>;

  static TarnSuiteCommandTransport cli(std::string binaryName) { return {CLI{std::move(binaryName)}}; }
  static TarnSuiteCommandTransport liveDaemonSilentIPC() { return {LiveDaemonSilentIPC{}}; }
  static TarnSuiteCommandTransport guiLaunch() { return {GUILaunch{}}; }
  static TarnSuiteCommandTransport unavailable() { return {Unavailable{}}; }

  const Value& value() const { return value_; }
  // The tool's name for a `cli` transport, else null.
  const std::string* binaryName() const {
    auto* c = std::get_if<CLI>(&value_);
    return c ? &c->binaryName : nullptr;
  }
  // "cli", "liveDaemonSilentIPC", "guiLaunch" or "unavailable".
  const char* caseName() const;

  friend bool operator==(const TarnSuiteCommandTransport&, const TarnSuiteCommandTransport&) = default;

 private:
  TarnSuiteCommandTransport(Value value) : value_(std::move(value)) {}
  Value value_;
};

}  // namespace tarnkit
