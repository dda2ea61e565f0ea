// A run record as the run history keeps it: every text it holds (names, outputs,
// errors, condition summaries and details, the trigger source and file path) cut
// to a bound, and the whole record within maxRecordBytes as written, so that a
// full history of the worst runs a workflows file can describe stays far within
// what the history's reader takes. Used by FlowPersistenceStore when it writes
// the history, and by FlowHistoryText to tell whether a stored record is already
// kept that way.
#pragma once

#include "ZivuZoveCore/Models/FlowRunRecord.hpp"

#include <cstddef>

namespace zivuzove {

struct FlowStoredRecordLimits {
  // A step's output or error message, in bytes, the cut's marker included.
  static constexpr std::size_t maxOutputBytes = 64 * 1024;
  // Any other text: names, the trigger source, the file path, condition texts.
  static constexpr std::size_t maxTextBytes = 4 * 1024;
  // The record as the history writes it. 1,000 records (the most the settings
  // allow) then take at most 250 MiB, and the 200 a command-line run keeps 50 MiB.
  static constexpr std::size_t maxRecordBytes = 256 * 1024;
  // A run of more steps keeps the results of its first maxStepResults - 1 steps
  // and of its last one (the one that decided how it ended).
  static constexpr std::size_t maxStepResults = 300;
  // The checks of the first maxConditionChecks conditions are kept.
  static constexpr std::size_t maxConditionChecks = 100;
};

// The record within the limits. Texts over their own bound are cut between
// characters and marked ("…", or for outputs and errors a line that tells how
// long they were); when the record is still too large, the longest texts are cut
// further, each to the same share. A record within the limits is returned as it
// is, so keeping a kept record again changes nothing.
FlowRunRecord storedRecord(FlowRunRecord record);

// How many bytes `record` takes in the history (written pretty at its depth in
// the array).
std::size_t storedRecordBytes(const FlowRunRecord& record);

}  // namespace zivuzove
