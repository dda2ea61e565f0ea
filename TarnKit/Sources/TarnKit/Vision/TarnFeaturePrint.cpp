#include "TarnKit/Vision/TarnFeaturePrint.hpp"

#include "TarnKit/Vision/TarnVisionError.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace tarnkit {

namespace {

constexpr int kGridSide = 32;    // the grey image is reduced to this many cells a side
constexpr int kFrequencies = 8;  // low frequencies kept in each direction
constexpr int kLevelsPerChannel = 4;
constexpr int kHistogramBins = kLevelsPerChannel * kLevelsPerChannel * kLevelsPerChannel;
constexpr std::size_t kHistogramSamples = 1 << 16;  // enough pixels for a stable histogram
// How much the layout and the colours weigh in the distance.
constexpr float kLayoutWeight = 0.8f;
constexpr float kColourWeight = 0.6f;

using GreyGrid = std::array<double, kGridSide * kGridSide>;

// Mean grey of the pixels under each cell; a side smaller than the grid repeats pixels.
GreyGrid reducedGrey(const TarnBitmapImage& image) {
  const std::vector<std::uint8_t> grey = image.greyPixels();
  const std::size_t width = image.width(), height = image.height();
  auto span = [](int cell, std::size_t size) {
    std::size_t first = cell * size / kGridSide;
    std::size_t last = std::max(first + 1, (cell + 1) * size / kGridSide);
    return std::pair{first, std::min(last, size)};
  };
  GreyGrid grid{};
  for (int row = 0; row < kGridSide; ++row) {
    const auto [y0, y1] = span(row, height);
    for (int column = 0; column < kGridSide; ++column) {
      const auto [x0, x1] = span(column, width);
      double sum = 0;
      for (std::size_t y = y0; y < y1; ++y)
        for (std::size_t x = x0; x < x1; ++x) sum += grey[y * width + x];
      grid[row * kGridSide + column] = sum / double((y1 - y0) * (x1 - x0));
    }
  }
  return grid;
}

// The low-frequency coefficients of the grid's cosine transform (type II),
// without the mean, so that brightness alone does not move the print.
std::vector<float> layoutFeatures(const GreyGrid& grid) {
  static const auto basis = [] {
    std::array<double, kFrequencies * kGridSide> table{};
    for (int u = 0; u < kFrequencies; ++u)
      for (int x = 0; x < kGridSide; ++x)
        table[u * kGridSide + x] = std::cos(std::numbers::pi * (2 * x + 1) * u / (2.0 * kGridSide));
    return table;
  }();
  std::array<double, kFrequencies * kGridSide> rows{};  // transform along x, for each row
  for (int y = 0; y < kGridSide; ++y)
    for (int u = 0; u < kFrequencies; ++u) {
      double sum = 0;
      for (int x = 0; x < kGridSide; ++x) sum += grid[y * kGridSide + x] * basis[u * kGridSide + x];
      rows[u * kGridSide + y] = sum;
    }
  std::vector<float> features;
  features.reserve(kFrequencies * kFrequencies - 1);
  for (int v = 0; v < kFrequencies; ++v)
    for (int u = 0; u < kFrequencies; ++u) {
      if (u == 0 && v == 0) continue;
      double sum = 0;
      for (int y = 0; y < kGridSide; ++y) sum += rows[u * kGridSide + y] * basis[v * kGridSide + y];
      features.push_back(static_cast<float>(sum));
    }
  return features;
}

// Square roots of the colour histogram's shares: unit length by construction.
std::vector<float> colourFeatures(const TarnBitmapImage& image) {
  const std::vector<std::uint8_t>& rgba = image.rgba();
  const std::size_t pixels = std::size_t{image.width()} * image.height();
  const std::size_t step = std::max<std::size_t>(1, pixels / kHistogramSamples);
  std::array<double, kHistogramBins> counts{};
  double total = 0;
  for (std::size_t i = 0; i < pixels; i += step) {
    const std::uint8_t* p = &rgba[i * 4];
    const int bin = (p[0] * kLevelsPerChannel / 256) * kLevelsPerChannel * kLevelsPerChannel +
                    (p[1] * kLevelsPerChannel / 256) * kLevelsPerChannel + p[2] * kLevelsPerChannel / 256;
    counts[bin] += 1;
    total += 1;
  }
  std::vector<float> features(kHistogramBins);
  for (int i = 0; i < kHistogramBins; ++i) features[i] = static_cast<float>(std::sqrt(counts[i] / total));
  return features;
}

void scaleToLength(std::vector<float>& vector, float length) {
  double squares = 0;
  for (float value : vector) squares += double(value) * value;
  if (squares <= 0) return;  // a flat image has no layout to weigh
  const float factor = static_cast<float>(length / std::sqrt(squares));
  for (float& value : vector) value *= factor;
}

}  // namespace

std::optional<TarnFeaturePrint> TarnFeaturePrint::compute(const TarnBitmapImage& image) {
  if (image.isEmpty()) return std::nullopt;
  std::vector<float> layout = layoutFeatures(reducedGrey(image));
  std::vector<float> colour = colourFeatures(image);
  scaleToLength(layout, kLayoutWeight);
  scaleToLength(colour, kColourWeight);
  TarnFeaturePrint print;
  print.data = std::move(layout);
  print.data.insert(print.data.end(), colour.begin(), colour.end());
  scaleToLength(print.data, 1);
  return print;
}

float TarnFeaturePrint::distance(const TarnFeaturePrint& other) const {
  if (revision != other.revision || data.size() != other.data.size())
    throw TarnVisionError::requestFailed("the feature prints are of different kinds and cannot be compared");
  double squares = 0;
  for (std::size_t i = 0; i < data.size(); ++i) {
    const double difference = double(data[i]) - other.data[i];
    squares += difference * difference;
  }
  return static_cast<float>(std::sqrt(squares));
}

}  // namespace tarnkit
