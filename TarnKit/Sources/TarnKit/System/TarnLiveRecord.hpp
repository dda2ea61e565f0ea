// What every live-status record that suite apps publish for each other has in
// common: the freshness test on its time stamp and sender, and the exact byte
// form of its file (compact, keys in field order, absent optionals left out,
// dates as ISO 8601 in whole UTC seconds). The records of the memory, sensor,
// process-killer, mixer, music, focus and task apps and the live tile build on
// these; the telemetry bus reads and writes their files.
#pragma once

#include "TarnKit/System/TarnJsonObjectWriter.hpp"

#include "Platform/Foundation/Date.hpp"
#include "Platform/Json/JsonFwd.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnkit {

// Whether the process exists: a signal-0 probe that succeeds, or that is refused
// because the process belongs to another user. Never true for 0 or below.
bool isLiveProcess(std::int32_t pid);

// A record is fresh while its time stamp lies no further than maxAgeSeconds from
// `now`, either way, and its sender is a live process.
bool isLiveRecordFresh(platform::Date timestamp, std::int32_t senderPID, platform::Date now, double maxAgeSeconds);

// Reads the bytes of a record file: none when they are not valid JSON or not a
// valid record of type T (T::fromJSON throws platform::JsonDecodeError).
template <class T>
std::optional<T> decodeLiveRecord(std::string_view bytes) {
  try {
    return T::fromJSON(platform::parseJson(bytes));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// A 32-bit float from a JSON number; a number beyond the float range throws.
float readFloat(const platform::JsonReader& reader, std::string_view key);

// Reads a required list of nested records with T::fromJSON; one bad element
// rejects the whole list.
template <class T>
std::vector<T> readRecordList(const platform::JsonReader& reader, std::string_view key) {
  const auto list = reader.required<platform::Json>(key);
  if (!list.is_array()) platform::detail::throwTypeMismatch("Array", list);
  std::vector<T> out;
  out.reserve(list.size());
  for (const auto& element : list) out.push_back(T::fromJSON(element));
  return out;
}

// The JSON text of each record, for TarnJsonObjectWriter::addEncodedArray.
template <class T>
std::vector<std::string> encodedRecords(const std::vector<T>& records) {
  std::vector<std::string> out;
  out.reserve(records.size());
  for (const auto& record : records) out.push_back(record.encoded());
  return out;
}

// Sums and products of byte counts that stop at the 64-bit limits instead of
// overflowing: a status file may hold figures whose sum does not fit.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b);
std::int64_t saturatingMultiply(std::int64_t a, std::int64_t b);

// Clamps for the records' initialisers: a value that is not a number becomes
// the lower bound.
double clampedUnit(double value, double upper = 1.0);
double atLeastZero(double value);

}  // namespace tarnkit
