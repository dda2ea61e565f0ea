#include "TarnKit/Vision/TarnImageRegistration.hpp"

#include "Platform/Runtime/Mutex.hpp"
#include "TarnKit/Vision/TarnVisionError.hpp"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

namespace tarnkit {

namespace {

// How widely the correlation peak is spread, as the standard deviation of a
// Gaussian weight on the cross-power spectrum, in cycles per pixel. Whitening
// gives every frequency one weight, including those where the images hold only
// noise; tapering them leaves a smooth peak of about 1.6 pixels' width whose
// centre the three points around the maximum locate to a fraction of a pixel.
constexpr double kPeakSpread = 0.1;

// fftw's planner is not thread-safe; running a finished plan is.
platform::Mutex& plannerMutex() {
  static platform::Mutex mutex;
  return mutex;
}

struct FftwFree {
  void operator()(float* p) const { fftwf_free(p); }
};

// A grid transformed in place: `rows` rows of `stride` floats, of which the
// first `columns` hold the signal and all of them, afterwards, the spectrum's
// stride / 2 complex values.
struct Grid {
  int rows, columns, stride;
  std::unique_ptr<float[], FftwFree> data;

  Grid(int rows, int columns) : rows(rows), columns(columns), stride(2 * (columns / 2 + 1)) {
    const std::size_t count = std::size_t(rows) * stride;
    data.reset(static_cast<float*>(fftwf_malloc(sizeof(float) * count)));
    if (!data) throw std::bad_alloc();
    std::memset(data.get(), 0, sizeof(float) * count);
  }
  float& at(int row, int column) {
    return data[std::size_t((row + rows) % rows) * stride + (column + columns) % columns];
  }
  fftwf_complex* spectrum() { return reinterpret_cast<fftwf_complex*>(data.get()); }
};

struct Plan {
  fftwf_plan plan = nullptr;
  ~Plan() {
    platform::MutexLock lock(plannerMutex());
    if (plan) fftwf_destroy_plan(plan);
  }
};

// The smallest size from `n` up whose factors are all 2, 3, 5 or 7, which fftw
// transforms fastest.
int transformSize(int n) {
  for (;; ++n) {
    int m = n;
    for (int f : {2, 3, 5, 7})
      while (m % f == 0) m /= f;
    if (m == 1) return n;
  }
}

double hann(int i, int n) { return n < 2 ? 1.0 : 0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / (n - 1)); }

// The image's grey levels less their mean, under a Hann window, into the grid's
// top-left corner. False when the image is one flat colour.
bool loadWindowed(const TarnBitmapImage& image, Grid& grid) {
  const std::vector<std::uint8_t> grey = image.greyPixels();
  const int width = int(image.width()), height = int(image.height());
  double mean = 0;
  for (std::uint8_t g : grey) mean += g;
  mean /= double(grey.size());
  std::vector<double> columnWeights(width);
  for (int x = 0; x < width; ++x) columnWeights[x] = hann(x, width);
  double energy = 0;
  for (int y = 0; y < height; ++y) {
    const double rowWeight = hann(y, height);
    float* row = &grid.data[std::size_t(y) * grid.stride];
    for (int x = 0; x < width; ++x) {
      const double value = (grey[std::size_t(y) * width + x] - mean) * rowWeight * columnWeights[x];
      row[x] = static_cast<float>(value);
      energy += value * value;
    }
  }
  return energy > 1e-6;
}

// Replaces `a`'s spectrum by the tapered, normalised cross-power spectrum of `b`
// against `a`: only the phase difference remains, and its inverse transform
// peaks at the shift from a to b.
void crossPower(Grid& a, Grid& b) {
  const int halfColumns = a.stride / 2;
  std::vector<float> columnTaper(halfColumns);
  for (int k = 0; k < halfColumns; ++k)
    columnTaper[k] = float(std::exp(-0.5 * std::pow(k / (a.columns * kPeakSpread), 2)));
  fftwf_complex* sa = a.spectrum();
  const fftwf_complex* sb = b.spectrum();
  for (int row = 0; row < a.rows; ++row) {
    const int frequency = row <= a.rows / 2 ? row : row - a.rows;
    const float rowTaper = float(std::exp(-0.5 * std::pow(frequency / (a.rows * kPeakSpread), 2)));
    for (int k = 0; k < halfColumns; ++k) {
      const std::size_t i = std::size_t(row) * halfColumns + k;
      const std::complex<float> cross =
          std::complex<float>(sb[i][0], sb[i][1]) * std::conj(std::complex<float>(sa[i][0], sa[i][1]));
      const float magnitude = std::sqrt(std::norm(cross));
      const std::complex<float> weighted = magnitude > 1e-20f ? cross * (rowTaper * columnTaper[k] / magnitude) : 0.0f;
      sa[i][0] = weighted.real();
      sa[i][1] = weighted.imag();
    }
  }
}

// The offset of a Gaussian's centre from the middle of three samples of it; a
// parabola's when the samples are not all positive.
double refinedPeak(double before, double peak, double after) {
  if (before > 0 && peak > 0 && after > 0) {
    const double a = std::log(before), b = std::log(peak), c = std::log(after);
    const double curvature = a - 2 * b + c;
    if (curvature < 0) return std::clamp(0.5 * (a - c) / curvature, -0.5, 0.5);
  }
  const double curvature = before - 2 * peak + after;
  if (curvature >= 0) return 0;
  return std::clamp(0.5 * (before - after) / curvature, -0.5, 0.5);
}

}  // namespace

std::optional<TarnImageOffset> TarnImageRegistration::translation(const TarnBitmapImage& source,
                                                                  const TarnBitmapImage& target) {
  if (source.isEmpty() || target.isEmpty()) throw TarnVisionError::requestFailed("the image is empty");

  const int rows = transformSize(int(std::max(source.height(), target.height())));
  const int columns = transformSize(int(std::max(source.width(), target.width())));
  const std::uint64_t largerImage =
      std::max(std::uint64_t{source.width()} * source.height(), std::uint64_t{target.width()} * target.height());
  if (std::uint64_t(rows) * std::uint64_t(columns) > std::max(maximumPaddingGrowth * largerImage, paddingFloorCells)) {
    throw TarnVisionError::requestFailed("the images differ too much in shape to be compared");
  }
  Grid a(rows, columns), b(rows, columns);
  if (!loadWindowed(source, a) || !loadWindowed(target, b)) return std::nullopt;

  Plan forward, inverse;
  {
    platform::MutexLock lock(plannerMutex());
    forward.plan = fftwf_plan_dft_r2c_2d(rows, columns, a.data.get(), a.spectrum(), FFTW_ESTIMATE);
    inverse.plan = fftwf_plan_dft_c2r_2d(rows, columns, a.spectrum(), a.data.get(), FFTW_ESTIMATE);
  }
  if (!forward.plan || !inverse.plan) throw TarnVisionError::requestFailed("the transform could not be planned");
  fftwf_execute_dft_r2c(forward.plan, a.data.get(), a.spectrum());
  fftwf_execute_dft_r2c(forward.plan, b.data.get(), b.spectrum());
  crossPower(a, b);
  fftwf_execute_dft_c2r(inverse.plan, a.spectrum(), a.data.get());

  int peakRow = 0, peakColumn = 0;
  for (int row = 0; row < rows; ++row) {
    const float* line = &a.data[std::size_t(row) * a.stride];
    const int column = int(std::max_element(line, line + columns) - line);
    if (line[column] > a.at(peakRow, peakColumn)) peakRow = row, peakColumn = column;
  }
  const double peak = a.at(peakRow, peakColumn);
  double dx = peakColumn + refinedPeak(a.at(peakRow, peakColumn - 1), peak, a.at(peakRow, peakColumn + 1));
  double dy = peakRow + refinedPeak(a.at(peakRow - 1, peakColumn), peak, a.at(peakRow + 1, peakColumn));
  // The correlation wraps around: past half-way is a shift the other way.
  if (dx > columns / 2.0) dx -= columns;
  if (dy > rows / 2.0) dy -= rows;
  // Rows run downwards; the offset's y runs upwards.
  return TarnImageOffset{dx, dy == 0 ? 0 : -dy};
}

}  // namespace tarnkit
