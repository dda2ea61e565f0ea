#include "TestSupport/TestBundle.hpp"

#include "Platform/Foundation/Bundle.hpp"
#include "ZivuZoveBundleInfo.hpp"

#include <filesystem>

namespace testsupport {
namespace {

// The kit's resources folder in the source tree.
std::filesystem::path sourceResourcesFolder() {
  return std::filesystem::weakly_canonical(std::filesystem::path(ZIVUZOVE_SOURCE_ROOT) / "TarnKit" / "Resources");
}

}  // namespace

void useTestBundle() { platform::Bundle::overrideMain(zivuzove::bundleInfo(), sourceResourcesFolder()); }

}  // namespace testsupport
