// One release step of an app's bundled release history ("release-log.jsonl"), with
// its summary and details in the interface language. Every key is optional in the
// file; a key of the wrong type makes the line unreadable.
#pragma once

#include "Platform/Json/JsonFwd.hpp"
#include "TarnKit/Localization/TarnLanguage.hpp"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tarnkit {

struct TarnReleaseLogRecord {
  std::string timestamp;
  std::string app;
  std::string fromVersion = "0.0.0";
  std::string toVersion = "1.0.0";
  std::int64_t fromBuild = 0;
  std::int64_t toBuild = 100;
  std::string bumpKind = "patch";
  std::string section = "Changed";
  std::string summary;
  std::vector<std::string> details;
  std::map<std::string, std::string> summaryI18n;               // "summary_i18n"
  std::map<std::string, std::vector<std::string>> detailsI18n;  // "details_i18n"
  std::string gitCommit;

  // timestamp-app-toVersion-toBuild
  std::string id() const;
  // The first 10 characters of the timestamp ("2025-03-01").
  std::string shortDate() const;

  // The language's own text, else (for pt-PT and zh-Hant) pt-BR or zh-Hans, else
  // English, else the plain field.
  std::string localizedSummary(TarnLanguage language) const;
  std::vector<std::string> localizedDetails(TarnLanguage language) const;

  static TarnReleaseLogRecord fromJSON(const platform::Json& json);  // throws JsonDecodeError
  platform::Json toJSON() const;

  friend bool operator==(const TarnReleaseLogRecord&, const TarnReleaseLogRecord&) = default;
};

}  // namespace tarnkit
