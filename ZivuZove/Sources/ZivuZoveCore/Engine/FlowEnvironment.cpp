/*
 * Builds the localized message of the error thrown for a service an environment does not offer, in
 * English and Turkish, quoting the stored action kind unchanged in both.
 */
#include "ZivuZoveCore/Engine/FlowEnvironment.hpp"

#include "TarnKit/Localization/TarnText.hpp"

namespace zivuzove {

std::string FlowStepServiceUnavailable::description() const {
  return tarnkit::tarnText("The step '" + actionKind_ + "' cannot run: this program has no handler installed for it.",
                           "'" + actionKind_ +
                               "' ad\u0131m\u0131 \u00e7al\u0131\u015ft\u0131r\u0131lamaz: bu programda onun i\u00e7in "
                               "bir i\u015fleyici yok.");
}

}  // namespace zivuzove
