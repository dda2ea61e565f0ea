// One AI model of the catalog with its capabilities, prices, performance figures,
// the facts for running it locally and its short descriptions, plus the memory
// test that tells whether a local model fits the machine. Read only from the
// catalog document's JSON; local discovery ties installed models to these
// records and the settings views list them.
#pragma once

#include "Platform/Foundation/RawEnum.hpp"
#include "Platform/Json/JsonFwd.hpp"
#include "TarnKit/Cloud/TarnAILocalizedText.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarnkit {

struct TarnAIModelModalities {
  std::vector<std::string> input;
  std::vector<std::string> output;

  static TarnAIModelModalities fromJSON(const platform::Json& json);
  platform::Json toJSON() const;
  friend bool operator==(const TarnAIModelModalities&, const TarnAIModelModalities&) = default;
};

struct TarnAIModelCapabilities {
  bool toolCalling = false;
  bool parallelToolCalling = false;
  bool vision = false;
  bool reasoning = false;
  bool structuredOutputs = false;
  bool jsonMode = false;
  bool streaming = false;
  bool systemPrompt = false;
  bool promptCaching = false;
  bool webSearch = false;
  bool computerUse = false;
  bool codeExecution = false;
  bool pdfInput = false;
  bool audioInput = false;
  bool audioOutput = false;

  // All 15 flags required, as JSON true or false.
  static TarnAIModelCapabilities fromJSON(const platform::Json& json);
  platform::Json toJSON() const;
  friend bool operator==(const TarnAIModelCapabilities&, const TarnAIModelCapabilities&) = default;
};

// Prices per one million tokens in `currency`.
struct TarnAIModelPricing {
  std::string currency;
  std::optional<double> inputPer1M{};
  std::optional<double> outputPer1M{};
  std::optional<double> cachedInputPer1M{};
  std::optional<double> cacheWritePer1M{};
  std::optional<double> batchInputPer1M{};
  std::optional<double> batchOutputPer1M{};
  bool freeTierAvailable = false;

  // Input and output each absent or 0; the other prices and the free tier play no part.
  bool isFree() const;

  static TarnAIModelPricing fromJSON(const platform::Json& json);
  platform::Json toJSON() const;
  friend bool operator==(const TarnAIModelPricing&, const TarnAIModelPricing&) = default;
};

struct TarnAIModelPerformance {
  std::string speedTier;
  std::optional<std::int64_t> tokensPerSecEstimate{};
  std::optional<std::int64_t> ttftMsEstimate{};
  std::optional<std::int64_t> qualityScore{};
  std::optional<std::int64_t> codingScore{};
  std::optional<std::int64_t> agenticScore{};
  std::optional<std::int64_t> visionScore{};
  std::optional<std::int64_t> reasoningScore{};

  static TarnAIModelPerformance fromJSON(const platform::Json& json);
  platform::Json toJSON() const;
  friend bool operator==(const TarnAIModelPerformance&, const TarnAIModelPerformance&) = default;
};

// Facts for running a model on the user's machine; memory in GB of 2^30 bytes.
struct TarnAILocalModelSpecs {
  std::optional<double> parameterSizeB{};
  std::optional<double> activeParametersB{};
  std::optional<std::string> architecture{};
  std::optional<std::string> quantizationDefault{};
  std::optional<std::vector<std::string>> quantizations{};
  std::optional<double> minRamGb{};
  std::optional<double> recommendedRamGb{};
  std::optional<double> diskSizeGb{};
  std::optional<std::int64_t> kvCacheMbPer4k{};
  std::optional<bool> appleSiliconOptimized{};
  std::optional<std::string> ollamaTag{};
  std::optional<std::string> lmStudioId{};
  std::optional<std::string> mlxRepo{};
  std::optional<std::string> huggingFaceRepo{};

  static TarnAILocalModelSpecs fromJSON(const platform::Json& json);
  platform::Json toJSON() const;
  friend bool operator==(const TarnAILocalModelSpecs&, const TarnAILocalModelSpecs&) = default;
};

// The verdict of the memory test.
enum class TarnAIRamFit { comfortable, tight, exceeds, cloud };

struct TarnAIModelSpec {
  std::string id;
  std::string providerId;
  std::string apiModelId;
  std::vector<std::string> aliases;
  std::string displayName;
  std::string family;
  std::string vendor;
  std::string tier;
  std::string deployment;  // "local" in any letter case: runs on the user's machine
  std::string status;
  std::optional<std::string> releaseDate{};
  std::optional<std::string> knowledgeCutoff{};
  std::optional<std::string> license{};
  std::int64_t contextWindow = 0;
  std::int64_t maxOutputTokens = 0;
  std::int64_t defaultMaxOutputTokens = 0;
  double defaultTemperature = 0;
  bool supportsTemperature = false;
  bool usesMaxCompletionTokens = false;
  TarnAIModelModalities modalities;
  TarnAIModelCapabilities capabilities;
  std::vector<std::string> reasoningEffortLevels;
  std::optional<TarnAIModelPricing> pricing{};
  std::optional<TarnAIModelPerformance> performance{};
  std::optional<TarnAILocalModelSpecs> localSpecs{};
  std::vector<std::string> recommendedFor;
  std::vector<std::string> tags;
  std::int64_t sortOrder = 0;
  TarnAILocalizedText summary;
  TarnAILocalizedList strengths;
  TarnAILocalizedList limitations;

  // `deployment` lower-cased equals "local" (no trimming).
  bool isLocal() const;

  // Whether the model fits a machine with `hostRamGB` GB (2^30 bytes) of memory:
  // `cloud` for a model that is not local or has no local specs; else
  // `comfortable` from the recommended amount (minimum × 1.5 when absent), `tight`
  // from the minimum (8 when absent), `exceeds` below it or for a host that is
  // not a number.
  TarnAIRamFit ramFit(double hostRamGB) const;

  // The first fault anywhere rejects the whole record.
  static TarnAIModelSpec fromJSON(const platform::Json& json);
  platform::Json toJSON() const;

  friend bool operator==(const TarnAIModelSpec&, const TarnAIModelSpec&) = default;
};

}  // namespace tarnkit

template <>
struct platform::RawValues<tarnkit::TarnAIRamFit> {
  static constexpr std::pair<tarnkit::TarnAIRamFit, std::string_view> table[] = {
      {tarnkit::TarnAIRamFit::comfortable, "comfortable"},
      {tarnkit::TarnAIRamFit::tight, "tight"},
      {tarnkit::TarnAIRamFit::exceeds, "exceeds"},
      {tarnkit::TarnAIRamFit::cloud, "cloud"},
  };
};

template <>
struct std::hash<tarnkit::TarnAIModelModalities> : platform::JsonFormHash<tarnkit::TarnAIModelModalities> {};
template <>
struct std::hash<tarnkit::TarnAIModelCapabilities> : platform::JsonFormHash<tarnkit::TarnAIModelCapabilities> {};
template <>
struct std::hash<tarnkit::TarnAIModelPricing> : platform::JsonFormHash<tarnkit::TarnAIModelPricing> {};
template <>
struct std::hash<tarnkit::TarnAIModelPerformance> : platform::JsonFormHash<tarnkit::TarnAIModelPerformance> {};
template <>
struct std::hash<tarnkit::TarnAILocalModelSpecs> : platform::JsonFormHash<tarnkit::TarnAILocalModelSpecs> {};
template <>
struct std::hash<tarnkit::TarnAIModelSpec> : platform::JsonFormHash<tarnkit::TarnAIModelSpec> {};
