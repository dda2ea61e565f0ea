/*
 * Merges the kernel's memory figures with the memory app's fresh status, when there is one, and
 * derives percentages, totals and short texts from the result. compose picks the source of each
 * field; the other methods only read the fields, so they can be called in any order. The totals
 * build on each other, from the expansion's capacity through the allocated space to the effective
 * figures with physical memory, so a change to one also moves the percentages and texts that rest
 * on it.
 */
#include "TarnKit/System/TarnVirtualMemorySummary.hpp"

#include "TarnKit/System/TarnLiveRecord.hpp"
#include "TarnKit/Utilities/TarnByteFormatter.hpp"

#include <algorithm>
#include <charconv>

namespace tarnkit {

namespace {

double clampedPercent(double value) { return std::clamp(value, 0.0, 100.0); }

// Fixed decimals with a point whatever the locale, then the unit letter.
std::string token(double value, int decimals, char unit) {
  // One byte is kept back for the unit letter, and the string is built from a pointer range, so no
  // terminator is needed. A value of 2.34 with one decimal and the unit G gives "2.3G".
  char buffer[64];
  auto end = std::to_chars(buffer, buffer + sizeof buffer - 1, value, std::chars_format::fixed, decimals).ptr;
  *end++ = unit;
  return std::string(buffer, end);
}

}  // namespace

TarnVirtualMemorySummary TarnVirtualMemorySummary::compose(const TarnKernelMemoryFigures& kernel,
                                                           const std::optional<TarnRAMLiveStatus>& fresh,
                                                           const TarnSparseDiskScan& sparseDisks) {
  // Without a status the pool, RAM disk and frozen app fields are not set here and keep their
  // defaults of zero or empty; sparse disks still show because they come from the scan.
  if (!fresh) {
    return TarnVirtualMemorySummary{
        .physicalTotalBytes = kernel.physicalTotalBytes,
        .physicalUsedBytes = kernel.physicalUsedBytes,
        .compressedBytes = kernel.compressedBytes,
        .swapTotalBytes = kernel.swapTotalBytes,
        .swapUsedBytes = kernel.swapUsedBytes,
        .swapFileCount = 0,
        .swapEncrypted = kernel.swapEncrypted,
        .pressureLevel = kernel.pressureLevel,
        .isTarnRAMRunning = false,
        .mountedSparseDiskCount = sparseDisks.count,
        .sparseDiskVirtualBytes = sparseDisks.capacityBytes,
        .sparseDiskActualBytes = sparseDisks.usedBytes,
        .sparseDiskNames = sparseDisks.names,
    };
  }
  const TarnRAMLiveStatus& s = *fresh;
  // Zero or less counts as not reported: a status total of 0 against a kernel total of 16 GB gives
  // 16 GB.
  auto positiveOr = [](std::int64_t status, std::int64_t kernelValue) { return status > 0 ? status : kernelValue; };
  // Each swap figure takes its larger source on its own, so 1 GB used in the status against 2 GB
  // in the kernel gives 2 GB. From swapFileCount on, the status is taken as it is, even when zero.
  return TarnVirtualMemorySummary{
      .physicalTotalBytes = positiveOr(s.physicalTotalBytes, kernel.physicalTotalBytes),
      .physicalUsedBytes = positiveOr(s.physicalUsedBytes, kernel.physicalUsedBytes),
      .compressedBytes = positiveOr(s.compressedBytes, kernel.compressedBytes),
      .swapTotalBytes = std::max(s.swapTotalBytes, kernel.swapTotalBytes),
      .swapUsedBytes = std::max(s.swapUsedBytes, kernel.swapUsedBytes),
      .swapFileCount = s.swapFileCount,
      .swapEncrypted = s.swapEncrypted,
      .pressureLevel = s.pressureLevel,
      .isTarnRAMRunning = true,
      .activeDiskPoolCount = s.activeDiskPoolCount,
      .diskPoolVirtualBytes = s.diskPoolVirtualBytes,
      .diskPoolActualDiskBytes = s.diskPoolActualDiskBytes,
      .diskPoolNames = s.diskPoolNames,
      .mountedSparseDiskCount = s.mountedSparseDiskCount,
      .sparseDiskVirtualBytes = s.sparseDiskVirtualBytes,
      .sparseDiskActualBytes = s.sparseDiskActualBytes,
      .sparseDiskNames = s.sparseDiskNames,
      .mountedRAMDiskCount = s.mountedRAMDiskCount,
      .ramDiskTotalBytes = s.ramDiskTotalBytes,
      .ramDiskNames = s.ramDiskNames,
      .frozenAppCount = s.frozenAppCount,
      .frozenPIDs = s.frozenPIDs,
      .reclaimedFromFrozenBytes = s.reclaimedFromFrozenBytes,
  };
}

// Swap that is set up but empty counts here, while isAnyVirtualMemoryActive asks for swap in use.
bool TarnVirtualMemorySummary::isSwapActive() const { return swapUsedBytes > 0 || swapTotalBytes > 0; }

bool TarnVirtualMemorySummary::isTarnRAMVirtualExpansionActive() const {
  return activeDiskPoolCount > 0 || mountedSparseDiskCount > 0 || mountedRAMDiskCount > 0;
}

bool TarnVirtualMemorySummary::isAnyVirtualMemoryActive() const {
  return isTarnRAMVirtualExpansionActive() || swapUsedBytes > 0;
}

double TarnVirtualMemorySummary::physicalUsedPercent() const {
  // Guards the division against a zero total. The casts come before the division because integer
  // division would drop the fraction.
  if (physicalTotalBytes < 1) return 0;
  return clampedPercent(static_cast<double>(physicalUsedBytes) / static_cast<double>(physicalTotalBytes) * 100);
}

double TarnVirtualMemorySummary::swapUsedPercent() const {
  if (swapTotalBytes < 1) return 0;
  return clampedPercent(static_cast<double>(swapUsedBytes) / static_cast<double>(swapTotalBytes) * 100);
}

std::int64_t TarnVirtualMemorySummary::totalTarnRAMVirtualCapacityBytes() const {
  return saturatingAdd(saturatingAdd(diskPoolVirtualBytes, sparseDiskVirtualBytes), ramDiskTotalBytes);
}

// Taking the larger swap figure keeps the swap part of the allocation from falling below the swap
// that totalVirtualUsedBytes counts.
std::int64_t TarnVirtualMemorySummary::totalVirtualAllocatedBytes() const {
  return saturatingAdd(totalTarnRAMVirtualCapacityBytes(), std::max(swapTotalBytes, swapUsedBytes));
}

// RAM disks count with their full size here as well as in the capacity, while pools and sparse
// disks count only their actual bytes.
std::int64_t TarnVirtualMemorySummary::totalVirtualUsedBytes() const {
  return saturatingAdd(saturatingAdd(swapUsedBytes, diskPoolActualDiskBytes),
                       saturatingAdd(sparseDiskActualBytes, ramDiskTotalBytes));
}

// A 4 GB pool with 1 GB actually on disk, plus 2 GB of swap with 0.5 GB used, makes 1.5 GB of 6
// GB, so 25.
double TarnVirtualMemorySummary::virtualUsedPercent() const {
  const std::int64_t allocated = totalVirtualAllocatedBytes();
  if (allocated <= 0) return 0;
  return clampedPercent(static_cast<double>(totalVirtualUsedBytes()) / static_cast<double>(allocated) * 100);
}

std::int64_t TarnVirtualMemorySummary::totalEffectiveMemoryCapacityBytes() const {
  return saturatingAdd(totalVirtualAllocatedBytes(), physicalTotalBytes);
}

std::int64_t TarnVirtualMemorySummary::totalEffectiveUsedBytes() const {
  return saturatingAdd(totalVirtualUsedBytes(), physicalUsedBytes);
}

std::string TarnVirtualMemorySummary::compactBadgeText() const {
  std::vector<std::string> parts;
  if (activeDiskPoolCount >= 1) parts.push_back("Pool " + TarnByteFormatter::format(diskPoolVirtualBytes));
  if (mountedSparseDiskCount >= 1) parts.push_back("vDisk " + TarnByteFormatter::format(sparseDiskVirtualBytes));
  if (mountedRAMDiskCount >= 1) parts.push_back("RAMDisk " + TarnByteFormatter::format(ramDiskTotalBytes));
  // Empty swap is shown only when there is no other part: beside an active pool it adds nothing,
  // and alone it gives the zero-used form with the total.
  if (swapUsedBytes >= 1) {
    parts.push_back("Swap " + TarnByteFormatter::format(swapUsedBytes));
  } else if (swapTotalBytes >= 1 && parts.empty()) {
    parts.push_back("Swap 0 B / " + TarnByteFormatter::format(swapTotalBytes));
  }
  std::string text;
  for (const auto& part : parts) text += (text.empty() ? "" : " + ") + part;
  return text;
}

std::string TarnVirtualMemorySummary::virtualSpaceUsageText() const {
  const std::int64_t allocated = totalVirtualAllocatedBytes();
  if (allocated < 1) return "0 B";
  return TarnByteFormatter::format(totalVirtualUsedBytes()) + " / " + TarnByteFormatter::format(allocated);
}

std::string TarnVirtualMemorySummary::compactVirtualUsedToken() const {
  const std::int64_t used = totalVirtualUsedBytes();
  const std::int64_t allocated = totalVirtualAllocatedBytes();
  // Used space comes first and the allocated space stands in when nothing is used. Units are
  // decimal, so 2.34e9 bytes read "2.3G" and 40e6 bytes read "40M".
  if (used > 0) {
    const double gigabytes = static_cast<double>(used) / 1e9;
    if (gigabytes >= 100) return token(gigabytes, 0, 'G');
    if (gigabytes >= 1) return token(gigabytes, 1, 'G');
    return token(static_cast<double>(used) / 1e6, 0, 'M');
  }
  if (allocated < 1) return "0G";
  const double gigabytes = static_cast<double>(allocated) / 1e9;
  // One decimal below 10 keeps the token short: 4e9 allocated bytes give "4.0G", 12e9 give "12G".
  return token(gigabytes, gigabytes >= 10 ? 0 : 1, 'G');
}

}  // namespace tarnkit
