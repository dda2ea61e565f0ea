// The eleven tests a workflow condition can make, each with its parameters. Held by
// FlowCondition; evaluated by the condition evaluator, which also writes the
// English summary of each test into the run record.
#pragma once

#include "Platform/Json/JsonFwd.hpp"
#include "TarnKit/Localization/TarnLanguage.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zivuzove {

// Holds exactly one test at a time in `value`, as one of the nested payload structs. A payload
// struct supplies its case name, its parameters and the pair fromPayload and payloadJSON. A new
// test needs such a struct, a place in Value, and an overload in both symbolName and summaryText.
// Copies are independent values, and comparing two kinds compares first which test they hold and
// then its parameters.
struct FlowConditionKind {
  struct FileNameContains {
    // A fixed text separate from the C++ type name, so renaming the struct does not change it.
    static constexpr std::string_view caseName = "fileNameContains";
    std::string value;
    // Off for a test built in code unless set; fromPayload instead takes the flag from the JSON.
    bool caseSensitive = false;

    static FileNameContains fromPayload(const platform::JsonReader& payload);
    platform::Json payloadJSON() const;
    bool operator==(const FileNameContains&) const = default;
  };
  struct FileNameMatchesRegex {
    static constexpr std::string_view caseName = "fileNameMatchesRegex";
    std::string pattern{};
    bool caseSensitive = false;

    static FileNameMatchesRegex fromPayload(const platform::JsonReader& payload);
    platform::Json payloadJSON() const;
    bool operator==(const FileNameMatchesRegex&) const = default;
  };
  struct FileExtensionIn {
    static constexpr std::string_view caseName = "fileExtensionIn";
    // Order counts in comparison: a list of "pdf", "png" is not equal to one of "png", "pdf".
    std::vector<std::string> extensions{};

    static FileExtensionIn fromPayload(const platform::JsonReader& payload);
    platform::Json payloadJSON() const;
    bool operator==(const FileExtensionIn&) const = default;
  };
  struct FileSizeGreaterThan {
    static constexpr std::string_view caseName = "fileSizeGreaterThan";
    // Signed 64-bit, so limits above 4 GB fit.
    std::int64_t bytes = 0;

    static FileSizeGreaterThan fromPayload(const platform::JsonReader& payload);
    platform::Json payloadJSON() const;
    bool operator==(const FileSizeGreaterThan&) const = default;
  };
  struct FileSizeLessThan {
    static constexpr std::string_view caseName = "fileSizeLessThan";
    std::int64_t bytes = 0;

    static FileSizeLessThan fromPayload(const platform::JsonReader& payload);
    platform::Json payloadJSON() const;
    bool operator==(const FileSizeLessThan&) const = default;
  };
  struct FileAgeGreaterThanDays {
    static constexpr std::string_view caseName = "fileAgeGreaterThanDays";
    // May hold a fraction; the summary shows only tenths, so 1.51 and 1.54 both read "1.5" yet
    // compare as different tests.
    double days = 0;

    static FileAgeGreaterThanDays fromPayload(const platform::JsonReader& payload);
    platform::Json payloadJSON() const;
    bool operator==(const FileAgeGreaterThanDays&) const = default;
  };
  struct FileAgeLessThanDays {
    static constexpr std::string_view caseName = "fileAgeLessThanDays";
    double days = 0;

    static FileAgeLessThanDays fromPayload(const platform::JsonReader& payload);
    platform::Json payloadJSON() const;
    bool operator==(const FileAgeLessThanDays&) const = default;
  };
  struct FinderTagContains {
    static constexpr std::string_view caseName = "finderTagContains";
    // One tag per test; several tags need several conditions in a group.
    std::string tag{};

    static FinderTagContains fromPayload(const platform::JsonReader& payload);
    platform::Json payloadJSON() const;
    bool operator==(const FinderTagContains&) const = default;
  };
  // Tested against the previous step's output, or the clipboard text when that is empty.
  struct TextContainsRegex {
    static constexpr std::string_view caseName = "textContainsRegex";
    // Kept as written, without delimiters; the slashes in the summary are added for display.
    std::string pattern{};
    bool caseSensitive = false;

    static TextContainsRegex fromPayload(const platform::JsonReader& payload);
    platform::Json payloadJSON() const;
    bool operator==(const TextContainsRegex&) const = default;
  };
  struct ActiveAppNameEquals {
    static constexpr std::string_view caseName = "activeAppNameEquals";
    // Appears in the summary without quotation marks, unlike a tag or a name fragment.
    std::string name{};

    static ActiveAppNameEquals fromPayload(const platform::JsonReader& payload);
    platform::Json payloadJSON() const;
    bool operator==(const ActiveAppNameEquals&) const = default;
  };
  // Both ends as "HH:MM"; the window may wrap past midnight.
  struct TimeWindow {
    static constexpr std::string_view caseName = "timeWindow";
    // Compared as text, so "9:00" and "09:00" make two different windows.
    std::string startHHMM{};
    std::string endHHMM{};

    static TimeWindow fromPayload(const platform::JsonReader& payload);
    platform::Json payloadJSON() const;
    bool operator==(const TimeWindow&) const = default;
  };

  using Value = std::variant<FileNameContains, FileNameMatchesRegex, FileExtensionIn, FileSizeGreaterThan,
                             FileSizeLessThan, FileAgeGreaterThanDays, FileAgeLessThanDays, FinderTagContains,
                             TextContainsRegex, ActiveAppNameEquals, TimeWindow>;
  // Public and replaceable: assigning another payload changes which test this is.
  Value value;

  FlowConditionKind();  // an empty name-contains test
  // Not explicit, so a payload can be given where a kind is expected, as in `FlowConditionKind k =
  // FileSizeLessThan{.bytes = 10};`. The constraint keeps out types the variant cannot be built
  // from.
  template <class Case>
  requires std::is_constructible_v<Value, Case> FlowConditionKind(Case payload) : value(std::move(payload)) {}

  template <class Case>
  const Case* as() const {
    // Null when another test is held, so check the pointer before use. It points into `value` and
    // must not be used after the kind is destroyed or given another test.
    return std::get_if<Case>(&value);
  }

  std::string_view caseName() const;
  std::string symbolName() const;
  // Describes only the test and its parameters. Negation belongs to FlowCondition and is not
  // shown, nor is caseSensitive, so two tests differing in that flag read alike.
  std::string summaryText(tarnkit::TarnLanguage language) const;

  // A whole number of days without a decimal point ("7"), else "%.1f" ("1.5").
  static std::string formatDays(double days);

  static FlowConditionKind fromJSON(const platform::Json& json);
  platform::Json toJSON() const;

  // Doubles are compared exactly, so a NaN day count makes a kind unequal even to its own copy.
  bool operator==(const FlowConditionKind&) const = default;
};

}  // namespace zivuzove
