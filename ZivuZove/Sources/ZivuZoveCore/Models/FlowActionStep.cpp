/*
 * Builds workflow steps from options and converts them to and from JSON. The JSON functions mirror
 * each other field by field, so a key changed in one must change in the other.
 */
#include "ZivuZoveCore/Models/FlowActionStep.hpp"

#include "Platform/Json/Json.hpp"

#include <cmath>

namespace zivuzove {

// A limit of 0 becomes 1, 45 stays 45 and 900 becomes 600.
FlowActionStep FlowActionStep::make(Options o) {
  // fmin and fmax pass over a NaN operand, so NaN ends at the upper bound.
  const double timeout = std::fmax(std::fmin(o.timeoutSeconds, 600.0), 1.0);
  // Must run before `o.kind` is moved below, since the default name is read from it. A name given
  // as an empty string counts as given and is kept.
  std::string name = o.name ? std::move(*o.name) : o.kind.defaultName(tarnkit::TarnLanguage::en);
  return {.id = o.id,
          .stepKey = std::move(o.stepKey),
          .name = std::move(name),
          .kind = std::move(o.kind),
          .isEnabled = o.isEnabled,
          .continueOnError = o.continueOnError,
          .timeoutSeconds = timeout};
}

FlowActionStep FlowActionStep::fromJSON(const platform::Json& json) {
  platform::JsonReader r(json);
  // `stepKey` is the one key a document may leave out.
  return {.id = r.required<platform::UUID>("id"),
          .stepKey = r.optional<std::string>("stepKey"),
          .name = r.required<std::string>("name"),
          .kind = r.required<FlowActionKind>("kind"),
          .isEnabled = r.required<bool>("isEnabled"),
          .continueOnError = r.required<bool>("continueOnError"),
          .timeoutSeconds = r.required<double>("timeoutSeconds")};
}

platform::Json FlowActionStep::toJSON() const {
  platform::Json out = {{"id", platform::encodeJson(id)},
                        {"name", name},
                        {"kind", kind.toJSON()},
                        {"isEnabled", isEnabled},
                        {"continueOnError", continueOnError},
                        {"timeoutSeconds", timeoutSeconds}};
  // Added after the initializer because it is the one field that may have no value.
  platform::putOptional(out, "stepKey", stepKey);
  return out;
}

}  // namespace zivuzove
