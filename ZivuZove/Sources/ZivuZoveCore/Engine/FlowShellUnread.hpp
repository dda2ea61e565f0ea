// What the shell check does not read, and the one answer it gets. Wherever
// the reading meets something it does not model (an option no row
// describes, a subcommand without a row, a word or name computed at run
// time, a chain or a depth past its bound, a form of syntax it does not
// know, a module no list holds), it asks flowShellNotRead, which answers the
// strict slot and keeps which of these reasons it was, so that the refusal
// says so truly instead of naming something the value does not meet.
// FlowShellPlaces and FlowShellCheck call it. Any thread.
#pragma once

#include "ZivuZoveCore/Engine/FlowExecutionError.hpp"
#include "ZivuZoveCore/Engine/FlowShellTables.hpp"

#include <optional>
#include <string>

namespace zivuzove {

using FlowShellUnreadReason = FlowExecutionError::ShellPlaceholderUnsafe::Unread;

// One thing the check does not read, and what names it in a refusal.
struct FlowShellUnread {
  FlowShellUnreadReason reason = FlowShellUnreadReason::frame;
  std::string command = {};  // the program, subcommand, alias … (see the reason)
  std::string detail = {};   // the option, module … (see the reason)
};

// The answer to whatever the check does not read: no value but the empty
// one. `log`, where given and still empty, keeps what it was.
FlowShellSlot flowShellNotRead(FlowShellUnread what, std::optional<FlowShellUnread>* log = nullptr);

}  // namespace zivuzove
