/*
 * Converts a catalog model and the parts nested in it between JSON and structs, and answers
 * whether a model is free, runs locally or fits a host's memory. Reading goes through a JsonReader
 * that is told for each key whether it is required or optional; writing starts from an object with
 * the required keys and adds the optional ones through putOptional. Both directions spell the key
 * names out by hand, so an added or renamed key has to change in both. Ranges and known values are
 * not checked here: texts and numbers are taken as the catalog gives them.
 */
#include "TarnKit/Cloud/TarnAIModelSpec.hpp"

#include "Platform/Json/Json.hpp"
#include "Platform/Text/Text.hpp"

namespace tarnkit {

using platform::Json;
using platform::JsonReader;
using platform::putOptional;
using Strings = std::vector<std::string>;

// ---- modalities, capabilities ------------------------------------------------------

TarnAIModelModalities TarnAIModelModalities::fromJSON(const Json& json) {
  JsonReader r(json);
  // The lists hold free texts, not an enumeration, so a modality this code has no name for is kept
  // instead of refused.
  return {.input = r.required<Strings>("input"), .output = r.required<Strings>("output")};
}

// Both lists are written even when empty, because fromJSON requires both keys.
Json TarnAIModelModalities::toJSON() const { return Json{{"input", input}, {"output", output}}; }

TarnAIModelCapabilities TarnAIModelCapabilities::fromJSON(const Json& json) {
  JsonReader r(json);
  // No flag has a default here: a catalog must state each one, and an absent flag is not read as
  // false. Designated initializers have to follow the declaration order of the fields, and a field
  // left out of this list would compile and quietly keep its default value.
  return TarnAIModelCapabilities{
      .toolCalling = r.required<bool>("toolCalling"),
      .parallelToolCalling = r.required<bool>("parallelToolCalling"),
      .vision = r.required<bool>("vision"),
      .reasoning = r.required<bool>("reasoning"),
      .structuredOutputs = r.required<bool>("structuredOutputs"),
      .jsonMode = r.required<bool>("jsonMode"),
      .streaming = r.required<bool>("streaming"),
      .systemPrompt = r.required<bool>("systemPrompt"),
      .promptCaching = r.required<bool>("promptCaching"),
      .webSearch = r.required<bool>("webSearch"),
      .computerUse = r.required<bool>("computerUse"),
      .codeExecution = r.required<bool>("codeExecution"),
      .pdfInput = r.required<bool>("pdfInput"),
      .audioInput = r.required<bool>("audioInput"),
      .audioOutput = r.required<bool>("audioOutput"),
  };
}

// A flag missing from this list would make the output unreadable for fromJSON, which requires all
// of them.
Json TarnAIModelCapabilities::toJSON() const {
  return Json{{"toolCalling", toolCalling},
              {"parallelToolCalling", parallelToolCalling},
              {"vision", vision},
              {"reasoning", reasoning},
              {"structuredOutputs", structuredOutputs},
              {"jsonMode", jsonMode},
              {"streaming", streaming},
              {"systemPrompt", systemPrompt},
              {"promptCaching", promptCaching},
              {"webSearch", webSearch},
              {"computerUse", computerUse},
              {"codeExecution", codeExecution},
              {"pdfInput", pdfInput},
              {"audioInput", audioInput},
              {"audioOutput", audioOutput}};
}

// ---- pricing, performance, local specs --------------------------------------------

bool TarnAIModelPricing::isFree() const { return inputPer1M.value_or(0) == 0 && outputPer1M.value_or(0) == 0; }

// An absent price stays absent here instead of becoming 0, but isFree treats the two alike. With
// inputPer1M absent and outputPer1M 0 the model counts as free; with 0 and 0.4 it does not. The
// cached, cache write and batch prices and freeTierAvailable play no part in that answer.
TarnAIModelPricing TarnAIModelPricing::fromJSON(const Json& json) {
  JsonReader r(json);
  return TarnAIModelPricing{
      .currency = r.required<std::string>("currency"),
      .inputPer1M = r.optional<double>("inputPer1M"),
      .outputPer1M = r.optional<double>("outputPer1M"),
      .cachedInputPer1M = r.optional<double>("cachedInputPer1M"),
      .cacheWritePer1M = r.optional<double>("cacheWritePer1M"),
      .batchInputPer1M = r.optional<double>("batchInputPer1M"),
      .batchOutputPer1M = r.optional<double>("batchOutputPer1M"),
      .freeTierAvailable = r.required<bool>("freeTierAvailable"),
  };
}

Json TarnAIModelPricing::toJSON() const {
  // The two required keys go in directly; the prices are optional and follow through putOptional,
  // so an unknown price is not written as 0.
  Json out{{"currency", currency}, {"freeTierAvailable", freeTierAvailable}};
  putOptional(out, "inputPer1M", inputPer1M);
  putOptional(out, "outputPer1M", outputPer1M);
  putOptional(out, "cachedInputPer1M", cachedInputPer1M);
  putOptional(out, "cacheWritePer1M", cacheWritePer1M);
  putOptional(out, "batchInputPer1M", batchInputPer1M);
  putOptional(out, "batchOutputPer1M", batchOutputPer1M);
  return out;
}

// Only the speed tier must be present. Each estimate and score may be missing on its own, so
// callers have to test a value before they compare models by it.
TarnAIModelPerformance TarnAIModelPerformance::fromJSON(const Json& json) {
  JsonReader r(json);
  return TarnAIModelPerformance{
      .speedTier = r.required<std::string>("speedTier"),
      .tokensPerSecEstimate = r.optional<std::int64_t>("tokensPerSecEstimate"),
      .ttftMsEstimate = r.optional<std::int64_t>("ttftMsEstimate"),
      .qualityScore = r.optional<std::int64_t>("qualityScore"),
      .codingScore = r.optional<std::int64_t>("codingScore"),
      .agenticScore = r.optional<std::int64_t>("agenticScore"),
      .visionScore = r.optional<std::int64_t>("visionScore"),
      .reasoningScore = r.optional<std::int64_t>("reasoningScore"),
  };
}

// Takes the scores as they are held, with no default for a missing one, so an unrated model does
// not turn into one rated 0.
Json TarnAIModelPerformance::toJSON() const {
  Json out{{"speedTier", speedTier}};
  putOptional(out, "tokensPerSecEstimate", tokensPerSecEstimate);
  putOptional(out, "ttftMsEstimate", ttftMsEstimate);
  putOptional(out, "qualityScore", qualityScore);
  putOptional(out, "codingScore", codingScore);
  putOptional(out, "agenticScore", agenticScore);
  putOptional(out, "visionScore", visionScore);
  putOptional(out, "reasoningScore", reasoningScore);
  return out;
}

// No key is required, so an empty object decodes to specs with nothing set; ramFit then works with
// its own defaults. Absent also differs from false or empty: appleSiliconOptimized has three
// states, and a missing quantizations list is not the same as an empty one.
TarnAILocalModelSpecs TarnAILocalModelSpecs::fromJSON(const Json& json) {
  JsonReader r(json);
  return TarnAILocalModelSpecs{
      .parameterSizeB = r.optional<double>("parameterSizeB"),
      .activeParametersB = r.optional<double>("activeParametersB"),
      .architecture = r.optional<std::string>("architecture"),
      .quantizationDefault = r.optional<std::string>("quantizationDefault"),
      .quantizations = r.optional<Strings>("quantizations"),
      .minRamGb = r.optional<double>("minRamGb"),
      .recommendedRamGb = r.optional<double>("recommendedRamGb"),
      .diskSizeGb = r.optional<double>("diskSizeGb"),
      .kvCacheMbPer4k = r.optional<std::int64_t>("kvCacheMbPer4k"),
      .appleSiliconOptimized = r.optional<bool>("appleSiliconOptimized"),
      .ollamaTag = r.optional<std::string>("ollamaTag"),
      .lmStudioId = r.optional<std::string>("lmStudioId"),
      .mlxRepo = r.optional<std::string>("mlxRepo"),
      .huggingFaceRepo = r.optional<std::string>("huggingFaceRepo"),
  };
}

Json TarnAILocalModelSpecs::toJSON() const {
  // Starts as an explicit object because there is no required key to make it one; specs with
  // nothing set still come out as an object.
  Json out = Json::object();
  putOptional(out, "parameterSizeB", parameterSizeB);
  putOptional(out, "activeParametersB", activeParametersB);
  putOptional(out, "architecture", architecture);
  putOptional(out, "quantizationDefault", quantizationDefault);
  putOptional(out, "quantizations", quantizations);
  putOptional(out, "minRamGb", minRamGb);
  putOptional(out, "recommendedRamGb", recommendedRamGb);
  putOptional(out, "diskSizeGb", diskSizeGb);
  putOptional(out, "kvCacheMbPer4k", kvCacheMbPer4k);
  putOptional(out, "appleSiliconOptimized", appleSiliconOptimized);
  putOptional(out, "ollamaTag", ollamaTag);
  putOptional(out, "lmStudioId", lmStudioId);
  putOptional(out, "mlxRepo", mlxRepo);
  putOptional(out, "huggingFaceRepo", huggingFaceRepo);
  return out;
}

// ---- the model ------------------------------------------------------------------------

bool TarnAIModelSpec::isLocal() const { return platform::text::lowercased(deployment) == "local"; }

TarnAIRamFit TarnAIModelSpec::ramFit(double hostRamGB) const {
  // A local model without specs is reported as cloud too, so this result does not prove that a
  // model runs remotely. The deployment is compared without regard to case, so "Local" counts as
  // local.
  if (!isLocal() || !localSpecs) return TarnAIRamFit::cloud;
  const double minimum = localSpecs->minRamGb.value_or(8.0);
  // The fallback is one and a half times the minimum. With neither figure given the limits are 8
  // and 12: a host with 16 GB is comfortable, one with 8 is tight and one with 4 is exceeded. With
  // only minRamGb at 16 the recommended size becomes 24, so a 16 GB host is tight.
  const double recommended = localSpecs->recommendedRamGb.value_or(minimum * 1.5);
  // Recommended first, even when a catalog gives it below the minimum; a host
  // that is not a number fails both comparisons.
  if (hostRamGB >= recommended) return TarnAIRamFit::comfortable;
  // The limit itself still fits: a host with exactly the minimum is tight, not exceeded.
  if (hostRamGB >= minimum) return TarnAIRamFit::tight;
  return TarnAIRamFit::exceeds;
}

// Nested parts are read by their own types through the same reader. The optional localSpecs are
// not tied to the deployment, so a local model without them decodes as well and is left for ramFit
// to handle. The token limits are not compared with each other either; a default above the maximum
// would pass through unchanged.
TarnAIModelSpec TarnAIModelSpec::fromJSON(const Json& json) {
  JsonReader r(json);
  return TarnAIModelSpec{
      .id = r.required<std::string>("id"),
      .providerId = r.required<std::string>("providerId"),
      .apiModelId = r.required<std::string>("apiModelId"),
      .aliases = r.required<Strings>("aliases"),
      .displayName = r.required<std::string>("displayName"),
      .family = r.required<std::string>("family"),
      .vendor = r.required<std::string>("vendor"),
      .tier = r.required<std::string>("tier"),
      .deployment = r.required<std::string>("deployment"),
      .status = r.required<std::string>("status"),
      .releaseDate = r.optional<std::string>("releaseDate"),
      .knowledgeCutoff = r.optional<std::string>("knowledgeCutoff"),
      .license = r.optional<std::string>("license"),
      .contextWindow = r.required<std::int64_t>("contextWindow"),
      .maxOutputTokens = r.required<std::int64_t>("maxOutputTokens"),
      .defaultMaxOutputTokens = r.required<std::int64_t>("defaultMaxOutputTokens"),
      .defaultTemperature = r.required<double>("defaultTemperature"),
      .supportsTemperature = r.required<bool>("supportsTemperature"),
      .usesMaxCompletionTokens = r.required<bool>("usesMaxCompletionTokens"),
      .modalities = r.required<TarnAIModelModalities>("modalities"),
      .capabilities = r.required<TarnAIModelCapabilities>("capabilities"),
      .reasoningEffortLevels = r.required<Strings>("reasoningEffortLevels"),
      .pricing = r.optional<TarnAIModelPricing>("pricing"),
      .performance = r.optional<TarnAIModelPerformance>("performance"),
      .localSpecs = r.optional<TarnAILocalModelSpecs>("localSpecs"),
      .recommendedFor = r.required<Strings>("recommendedFor"),
      .tags = r.required<Strings>("tags"),
      .sortOrder = r.required<std::int64_t>("sortOrder"),
      .summary = r.required<TarnAILocalizedText>("summary"),
      .strengths = r.required<TarnAILocalizedList>("strengths"),
      .limitations = r.required<TarnAILocalizedList>("limitations"),
  };
}

// Writes the fields this struct knows, so keys in the original entry that fromJSON does not read
// are lost on a round trip. The registry's catalog cache is not affected, as it stores the reply's
// bytes rather than this output.
Json TarnAIModelSpec::toJSON() const {
  Json out{{"id", id},
           {"providerId", providerId},
           {"apiModelId", apiModelId},
           {"aliases", aliases},
           {"displayName", displayName},
           {"family", family},
           {"vendor", vendor},
           {"tier", tier},
           {"deployment", deployment},
           {"status", status},
           {"contextWindow", contextWindow},
           {"maxOutputTokens", maxOutputTokens},
           {"defaultMaxOutputTokens", defaultMaxOutputTokens},
           {"defaultTemperature", defaultTemperature},
           {"supportsTemperature", supportsTemperature},
           {"usesMaxCompletionTokens", usesMaxCompletionTokens},
           {"modalities", modalities.toJSON()},
           {"capabilities", capabilities.toJSON()},
           {"reasoningEffortLevels", reasoningEffortLevels},
           {"recommendedFor", recommendedFor},
           {"tags", tags},
           {"sortOrder", sortOrder},
           {"summary", summary.toJSON()},
           {"strengths", strengths.toJSON()},
           {"limitations", limitations.toJSON()}};
  // These keys stay out of the literal above because their fields may be empty. The last three
  // hold whole nested objects and are passed as optionals; calling toJSON on them directly, as is
  // done for modalities, would need a check for a value first.
  putOptional(out, "releaseDate", releaseDate);
  putOptional(out, "knowledgeCutoff", knowledgeCutoff);
  putOptional(out, "license", license);
  putOptional(out, "pricing", pricing);
  putOptional(out, "performance", performance);
  putOptional(out, "localSpecs", localSpecs);
  return out;
}

}  // namespace tarnkit
