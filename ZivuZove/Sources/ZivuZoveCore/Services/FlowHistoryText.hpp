// The stored text of a run history, read without decoding it. Recording a run
// puts one record in front of up to 199 that are already stored; when the stored
// file is exactly what the store's writer would write for its records, the text
// of those records is copied as it stands instead of being decoded and encoded
// again, which made the cost of a run grow with the history. Called by
// FlowPersistenceStore under its locks.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace zivuzove {

// The text of the first `keep` records of `history` (from the first record's "{"
// to the last kept one's "}"; empty when none are kept), when every record in it
// decodes and would be written back byte for byte: keys, spacing, escapes,
// upper-case UUIDs, whole-second dates, and texts and records within the bounds
// of a stored record (FlowStoredRecord.hpp).
// None otherwise; the caller then decodes the file as usual, which tells a damaged
// file from one that another writer formatted differently.
std::optional<std::string_view> keptHistoryText(std::string_view history, std::size_t keep);

}  // namespace zivuzove
