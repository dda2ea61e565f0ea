// What several of the kit's test files share: the fixtures folder, this
// process's id as the suite's records carry it, and a bundle with or without
// resources.
#pragma once

#include "Platform/Foundation/Bundle.hpp"

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <utility>

namespace tarnkit::kittest {

inline const std::filesystem::path kFixtures = TARNKIT_TEST_FIXTURES;

inline const std::int32_t kSelf = static_cast<std::int32_t>(::getpid());

inline platform::Bundle bundleWith(std::optional<std::filesystem::path> resources) {
  platform::BundleInfo info;
  info.name = "Test";
  return platform::Bundle(info, std::move(resources));
}

}  // namespace tarnkit::kittest
