// What went wrong in a service the host relies on, and what the service did
// about it, for the person whose work it touches: a store file that cannot be
// read, a folder that cannot be watched or is watched only in part. The store and
// the folder watcher hand each one to the problem handler the host installs;
// with none installed it is one "Warning: " line on standard error.
#pragma once

#include "Platform/Foundation/UUID.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace zivuzove {

struct FlowProblem {
  std::filesystem::path file;  // the file or folder concerned
  std::string reason;          // "cannot be read: not a regular file (a FIFO)", "damaged at [0].steps: ..."
  std::string consequence;     // "Read as no workflows; the file is left unchanged."
  // The workflow whose watch it concerns; none for the store's files.
  std::optional<platform::UUID> workflowID{};
  // The file was read and is used as it stands: what it holds is doubtful (two
  // workflows with one id), but nothing fell back to a default.
  bool fileStillUsed = false;

  // One line: the file, the reason and the consequence.
  std::string description() const;
  // "Warning: " and the description, with control characters shown as text so a
  // file name cannot steer the terminal, ending in a line feed.
  std::string warningLine() const;

  bool operator==(const FlowProblem&) const = default;
};

using FlowProblemHandler = std::function<void(const FlowProblem&)>;

// Hands `problem` to `handler`, or without one writes it to standard error.
void reportProblem(const FlowProblemHandler& handler, const FlowProblem& problem);

}  // namespace zivuzove
