// The live status that the suite's memory app publishes in "tarnram-live.json":
// physical memory, compression, swap, pressure, its disk pools, sparse disk
// images, RAM disks and frozen apps, and the progress of an offload run. The
// telemetry bus writes and reads it; the virtual-memory summary lays a fresh one
// over the kernel's figures, and the status views show its offload progress.
//
// Records are plain values. Aggregate initialisation (and decoding) stores the
// values as they stand; `make` is the initialiser that also applies the bounds.
// Decoding is strict: a missing, null or mistyped required key rejects the whole
// document, unknown keys are ignored.
#pragma once

#include "Platform/Foundation/Date.hpp"
#include "Platform/Json/JsonFwd.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnkit {

struct TarnRAMOffloadLiveProgress {
  platform::Date timestamp{};
  bool isRunning = false;
  bool isCompletedSummary = false;
  std::int64_t stepIndex = 0;  // counted from 1
  std::int64_t totalSteps = 1;
  double fractionCompleted = 0;
  std::string phaseTitleEN{};
  std::string phaseTitleTR{};
  std::string detailEN{};
  std::string detailTR{};
  std::int64_t allocatedBytes = 0;
  std::int64_t targetBytes = 0;
  std::vector<std::string> frozenAppNames{};
  std::string livePressure{};  // "warning" and "critical" count; anything else is normal

  // `totalSteps` at least 1, `fractionCompleted` within 0...1 (not a number: 0).
  static TarnRAMOffloadLiveProgress make(TarnRAMOffloadLiveProgress fields);

  friend bool operator==(const TarnRAMOffloadLiveProgress&, const TarnRAMOffloadLiveProgress&) = default;

  static TarnRAMOffloadLiveProgress fromJSON(const platform::Json& json);
  std::string encoded() const;  // throws std::invalid_argument for a non-finite number
};

struct TarnRAMLiveStatus {
  platform::Date timestamp{};
  std::int32_t senderPID = 0;
  std::int64_t physicalTotalBytes = 0;
  std::int64_t physicalUsedBytes = 0;
  std::int64_t compressedBytes = 0;
  double usedPercent = 0;
  std::int64_t swapTotalBytes = 0;
  std::int64_t swapUsedBytes = 0;
  std::int64_t swapFileCount = 0;
  bool swapEncrypted = false;
  std::string pressureLevel{};
  std::int64_t healthScore = 0;
  std::int64_t activeDiskPoolCount = 0;
  std::int64_t diskPoolVirtualBytes = 0;
  std::int64_t diskPoolActualDiskBytes = 0;
  std::vector<std::string> diskPoolNames{};
  std::int64_t mountedSparseDiskCount = 0;
  std::int64_t sparseDiskVirtualBytes = 0;
  std::int64_t sparseDiskActualBytes = 0;
  std::vector<std::string> sparseDiskNames{};
  std::int64_t mountedRAMDiskCount = 0;
  std::int64_t ramDiskTotalBytes = 0;
  std::vector<std::string> ramDiskNames{};
  std::int64_t frozenAppCount = 0;
  std::vector<std::int32_t> frozenPIDs{};
  std::int64_t reclaimedFromFrozenBytes = 0;
  std::optional<TarnRAMOffloadLiveProgress> offloadProgress{};

  bool hasVirtualDiskExpansion() const;
  // The sums stop at the 64-bit limits.
  std::int64_t totalVirtualPoolCapacityBytes() const;
  std::int64_t totalVirtualDiskActualBytes() const;

  bool isFresh(platform::Date now, double maxAgeSeconds) const;

  friend bool operator==(const TarnRAMLiveStatus&, const TarnRAMLiveStatus&) = default;

  static TarnRAMLiveStatus fromJSON(const platform::Json& json);
  std::string encoded() const;  // throws std::invalid_argument for a non-finite number
  static std::optional<TarnRAMLiveStatus> decode(std::string_view bytes);
};

}  // namespace tarnkit
