// The border where a step's text becomes a path, a name or a C string: a file or
// folder the file steps act on, a tag, a child process's program, argument,
// working folder or variable, a URL or target handed to a C library. The system
// reads such text up to its first NUL, so a NUL would make the call act on less
// than the step planned: "dest/..\0/report" reaches the file system as "dest/..".
// Every such value passes here while its step is planned, before anything acts
// on it; the planner turns the refusal into the step's error, which names the
// step.
//
// Pure functions; any thread.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace zivuzove {

// A value bound for the system holds a NUL. `field` names where it was going: the
// step's key ("destinationFolder", "shellPath") or "file.path" for the run's file.
class FlowNULInSystemText : public std::exception {
 public:
  explicit FlowNULInSystemText(std::string field) : field_(std::move(field)) {}
  const std::string& field() const { return field_; }
  const char* what() const noexcept override { return "a value bound for the system holds a NUL character"; }

 private:
  std::string field_;
};

// Throws FlowNULInSystemText when `text` holds a NUL.
void requireSystemText(std::string_view text, std::string_view field);

// `text` unchanged, once requireSystemText has passed it.
inline std::string systemText(std::string text, std::string_view field) {
  requireSystemText(text, field);
  return text;
}

}  // namespace zivuzove
