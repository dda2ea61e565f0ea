// A deterministic colour texture for image-analysis tests and benchmarks: a sum
// of sinusoids in random directions, defined everywhere on the plane, so a crop
// taken at any origin (fractions included) shows the same scene shifted. Pixels
// come back as 8-bit RGBA rows, top to bottom. Header-only so that benchmarks can
// use it without the test library.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

namespace testsupport {

inline std::vector<std::uint8_t> syntheticTextureRGBA(int width, int height, unsigned seed, double originX = 0,
                                                      double originY = 0) {
  struct Wave {
    double fx, fy, phase, amplitude[3];
  };
  std::mt19937 random(seed);
  auto unit = [&] { return random() / 4294967296.0; };
  std::vector<Wave> waves(16);
  for (Wave& wave : waves) {
    const double angle = unit() * std::numbers::pi;
    const double frequency = 0.01 + unit() * 0.12;  // cycles per pixel
    wave.fx = frequency * std::cos(angle);
    wave.fy = frequency * std::sin(angle);
    wave.phase = unit() * 2 * std::numbers::pi;
    for (double& a : wave.amplitude) a = 4 + unit() * 12;
  }
  std::vector<std::uint8_t> rgba(std::size_t(width) * height * 4);
  std::uint8_t* out = rgba.data();
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x, out += 4) {
      double sum[3] = {128, 128, 128};
      for (const Wave& wave : waves) {
        const double s =
            std::sin(2 * std::numbers::pi * (wave.fx * (x + originX) + wave.fy * (y + originY)) + wave.phase);
        for (int c = 0; c < 3; ++c) sum[c] += wave.amplitude[c] * s;
      }
      for (int c = 0; c < 3; ++c) out[c] = static_cast<std::uint8_t>(std::clamp(std::lround(sum[c]), 0L, 255L));
      out[3] = 255;
    }
  return rgba;
}

}  // namespace testsupport
