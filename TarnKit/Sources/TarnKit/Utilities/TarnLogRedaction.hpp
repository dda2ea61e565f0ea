// Removes secrets from a log message before it is stored: bearer tokens and
// Authorization header credentials (base64 included), vendor API keys recognised
// by their prefix, and the values of key=value / "key": "value" pairs named like
// secrets (quoted or not). The two key prefixes are settings so
// that a deployment can follow a vendor that changes its key format.
#pragma once

#include <string>
#include <string_view>

namespace tarnkit {

struct TarnLogRedactionRules {
  // An AI vendor's secret-key prefix: two lower-case letters and a hyphen.
  std::string vendorKeyPrefix = "sk-";
  // A cloud provider's access-key prefix: four letters.
  std::string cloudKeyPrefix = "AKIA";
};

std::string redactSecrets(std::string_view text, const TarnLogRedactionRules& rules = {});

}  // namespace tarnkit
