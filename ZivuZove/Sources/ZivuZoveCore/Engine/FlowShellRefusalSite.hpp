// What a refusal of a shell step's value names: the line the value stands on,
// cut around it, and what decides at its place (the command whose words come
// before it, the assignment, the arithmetic, the expansion, the pipeline its
// output goes down …). FlowShellCheck words each refusal with it; the binder
// names the line of a here-document that a value would end.
#pragma once

#include "ZivuZoveCore/Engine/FlowExecutionError.hpp"
#include "ZivuZoveCore/Engine/FlowShellFlow.hpp"
#include "ZivuZoveCore/Engine/FlowShellUnread.hpp"

#include <cstddef>
#include <string>
#include <string_view>

namespace zivuzove {

// The line of `text` that holds `at`, trimmed and cut to about 100 characters
// around `at` (the cuts marked "…").
std::string flowShellLineAround(std::string_view text, std::size_t at);

// The place, source and command of a refusal of the occurrence `occurrence`
// of `text`, which its places make `slot`.
void flowShellDescribeRefusal(const FlowShellText& text, std::size_t occurrence, FlowShellSlot slot,
                              FlowExecutionError::ShellPlaceholderUnsafe& refusal);
// … of a value at `place`, expanded by `reference` (none for a placeholder or
// a command's output) at `offset` of the scan's text.
void flowShellDescribeRefusal(const FlowShellText& text, const FlowShellPlace& place,
                              const FlowShellReference* reference, std::size_t offset, FlowShellSlot slot,
                              FlowExecutionError::ShellPlaceholderUnsafe& refusal);

// … of a value at a place the check does not read, as `unread` says.
void flowShellDescribeUnread(const FlowShellUnread& unread, FlowExecutionError::ShellPlaceholderUnsafe& refusal);

// The place a slot is told as.
FlowExecutionError::ShellPlaceholderUnsafe::Place flowShellPlaceOfSlot(FlowShellSlot slot);
// … and the place of the check `value` fails there, where a slot keeps two
// (an option's place read as code: "-F/x" is plain words but an option).
FlowExecutionError::ShellPlaceholderUnsafe::Place flowShellPlaceOfFailure(FlowShellSlot slot, std::string_view value);

// A command's words as a refusal shows them: what the script computes as "…",
// a long command by its name and its last words.
std::string flowShellShownWords(const std::vector<std::string>& words, std::size_t end);

}  // namespace zivuzove
