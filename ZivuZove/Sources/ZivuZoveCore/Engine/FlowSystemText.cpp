/*
 * Checks the view's full length, so even a trailing NUL throws the error.
 */
#include "ZivuZoveCore/Engine/FlowSystemText.hpp"

namespace zivuzove {

void requireSystemText(std::string_view text, std::string_view field) {
  if (text.find('\0') != std::string_view::npos) throw FlowNULInSystemText(std::string(field));
}

}  // namespace zivuzove
