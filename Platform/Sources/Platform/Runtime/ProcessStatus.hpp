// What the kernel says of one process in /proc/<pid>/stat, for the readers that
// walk the process table: whether it still runs, its parent, its process group
// and when it started.
#pragma once

#include <sys/types.h>
#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

struct ProcessStatus {
  char state = 0;  // R, S, D, T, Z (zombie), X (dead), ...
  pid_t parent = 0;
  pid_t group = 0;              // process group id
  std::uint64_t startTime = 0;  // clock ticks after boot: tells a reused pid apart

  // Ended: a zombie waiting to be reaped, or already dead.
  bool ended() const { return state == 'Z' || state == 'X'; }
};

// Parses the text of /proc/<pid>/stat: "pid (comm) state ppid pgrp ...". The
// command name may hold spaces and parentheses, so the fields are read after the
// last ')'. None when the text is cut short or malformed.
std::optional<ProcessStatus> parseProcessStatus(std::string_view stat);

// Reads and parses /proc/<pid>/stat; none when the process is gone.
std::optional<ProcessStatus> readProcessStatus(pid_t pid);

}  // namespace platform
