// What a test program is to the kit: the zivuzove command, with the kit's
// resources of the source tree. Called first by every test program's main, so
// that texts, preferences, app detection and the model catalog behave as they do
// in the command.
#pragma once

namespace testsupport {

// Makes the command's identity and the source tree's resources the main bundle.
void useTestBundle();

}  // namespace testsupport
