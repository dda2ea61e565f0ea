// This process's environment as a map, read afresh at each call. Run contexts
// carry it so that templates and shell steps see the variables of the process
// that started the run.
#pragma once

#include <map>
#include <string>

namespace platform {

std::map<std::string, std::string> processEnvironment();

}  // namespace platform
