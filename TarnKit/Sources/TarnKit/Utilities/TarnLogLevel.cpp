/*
 * Derives the label from the raw-value table, leaving no second list.
 */
#include "TarnKit/Utilities/TarnLogLevel.hpp"

#include "Platform/Text/Text.hpp"

namespace tarnkit {

std::string label(TarnLogLevel level) { return platform::text::uppercased(platform::rawValue(level)); }

}  // namespace tarnkit
