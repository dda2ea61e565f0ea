#include "TestSupport/TestBundle.hpp"

#include "Platform/Foundation/Bundle.hpp"
#include "ZivuZoveBundleInfo.hpp"

namespace testsupport {

std::filesystem::path sourceResourcesFolder() {
  return std::filesystem::weakly_canonical(std::filesystem::path(ZIVUZOVE_SOURCE_ROOT) / "TarnKit" / "Resources");
}

void useTestBundle() { platform::Bundle::overrideMain(zivuzove::bundleInfo(), sourceResourcesFolder()); }

}  // namespace testsupport
