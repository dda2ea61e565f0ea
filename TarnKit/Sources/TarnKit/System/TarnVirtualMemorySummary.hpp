// One snapshot of the machine's memory as the suite shows it: physical memory,
// compressed memory and swap from the kernel, plus the virtual expansion that
// the suite's memory app adds (disk pools, sparse disk images, RAM disks, frozen
// apps). The telemetry bus builds it (readVirtualMemorySummary); the status
// views show its badge, gauge and texts. Never written to a file.
#pragma once

#include "TarnKit/System/TarnMemoryProbe.hpp"
#include "TarnKit/System/TarnRAMLiveStatus.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarnkit {

struct TarnVirtualMemorySummary {
  std::int64_t physicalTotalBytes = 0;
  std::int64_t physicalUsedBytes = 0;
  std::int64_t compressedBytes = 0;
  std::int64_t swapTotalBytes = 0;
  std::int64_t swapUsedBytes = 0;
  std::int64_t swapFileCount = 0;
  bool swapEncrypted = false;
  std::string pressureLevel = "normal";
  bool isTarnRAMRunning = false;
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

  friend bool operator==(const TarnVirtualMemorySummary&, const TarnVirtualMemorySummary&) = default;

  // Lays a fresh memory-app status over the kernel's figures: its figures win
  // (a physical figure only when above 0; swap takes the larger of the two).
  // Without a status the kernel figures stand alone and the sparse disks come
  // from `sparseDisks`.
  static TarnVirtualMemorySummary compose(const TarnKernelMemoryFigures& kernel,
                                          const std::optional<TarnRAMLiveStatus>& freshStatus,
                                          const TarnSparseDiskScan& sparseDisks);

  bool isSwapActive() const;
  bool isTarnRAMVirtualExpansionActive() const;
  bool isAnyVirtualMemoryActive() const;
  double physicalUsedPercent() const;  // 0...100
  double swapUsedPercent() const;      // 0...100
  double virtualUsedPercent() const;   // used over allocated, 0...100

  // Byte sums, stopping at the 64-bit limit.
  std::int64_t totalTarnRAMVirtualCapacityBytes() const;
  std::int64_t totalVirtualAllocatedBytes() const;
  std::int64_t totalVirtualUsedBytes() const;
  std::int64_t totalEffectiveMemoryCapacityBytes() const;
  std::int64_t totalEffectiveUsedBytes() const;

  // "Pool 2 GB + vDisk 1 GB + Swap 512 MB", empty when nothing is active.
  std::string compactBadgeText() const;
  // "1.2 GB / 4 GB", or "0 B" when nothing is allocated.
  std::string virtualSpaceUsageText() const;
  // "150G", "1.5G", "250M": the used virtual space in a few characters.
  std::string compactVirtualUsedToken() const;
};

}  // namespace tarnkit
