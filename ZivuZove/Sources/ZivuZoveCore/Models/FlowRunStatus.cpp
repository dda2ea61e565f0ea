/*
 * Maps each way a run can end to a short English or Turkish title and to a symbol name for
 * display. Both functions are plain switches without shared state, so a new status needs a case in
 * each.
 */
#include "ZivuZoveCore/Models/FlowRunStatus.hpp"

#include "ZivuZoveCore/Models/FlowDisplayText.hpp"

namespace zivuzove {

std::string localizedTitle(FlowRunStatus status, tarnkit::TarnLanguage language) {
  switch (status) {
    case FlowRunStatus::succeeded: return detail::displayText("Succeeded", "Başarılı", language);
    case FlowRunStatus::partialSuccess: return detail::displayText("Partial", "Kısmi Başarı", language);
    case FlowRunStatus::failed: return detail::displayText("Failed", "Hatalı", language);
    case FlowRunStatus::skippedConditions: return detail::displayText("Skipped", "Koşul Eşleşmedi", language);
    case FlowRunStatus::cancelled: return detail::displayText("Cancelled", "İptal Edildi", language);
    case FlowRunStatus::dryRunCompleted: return detail::displayText("Dry Run", "Simülasyon", language);
  }
  // Reached only by a value outside the enumerators, for example one made by a cast.
  return {};
}

// The strings are SF Symbols names and must keep their exact spelling to resolve to an image.
std::string symbolName(FlowRunStatus status) {
  switch (status) {
    case FlowRunStatus::succeeded: return "checkmark.circle.fill";
    case FlowRunStatus::partialSuccess: return "exclamationmark.circle.fill";
    case FlowRunStatus::failed: return "xmark.octagon.fill";
    case FlowRunStatus::skippedConditions: return "minus.circle.fill";
    case FlowRunStatus::cancelled: return "stop.circle.fill";
    case FlowRunStatus::dryRunCompleted: return "wand.and.stars";
  }
  return {};
}

}  // namespace zivuzove
