// Where the virtual-memory summary gets its figures on Linux: the kernel's
// memory and swap counters under /proc, whether every swap device is encrypted
// (dm-crypt, told by /sys), the memory pressure from the kernel's stall
// information, and the memory app's sparse disk images, found through its pool
// folders and the mounted volumes. Every location is a field, so tests point the
// probe at fixture files; the defaults are the live system's.
//
// Figures from /proc/meminfo (kB, times 1024):
//   physical total  MemTotal
//   wired           Unevictable
//   internal        AnonPages + Shmem    (purgeable: none on Linux)
//   compressed      Zswap                (the compressed pool; 0 without zswap)
//   used            wired + internal + compressed, at most the physical total
//   swap            SwapTotal, and SwapTotal − SwapFree in use
// Swap counts as encrypted when every device listed in /proc/swaps sits on
// dm-crypt (directly, or through device-mapper layers that all end in it); with
// no swap device that holds vacuously, as does an unreadable list.
// Pressure from /proc/pressure/memory, the share of the last ten seconds in which
// tasks stalled waiting for memory:
//   "critical"  full avg10 ≥ 10   (every runnable task stalled a tenth of the time)
//   "warning"   some avg10 ≥ 10   (some task stalled a tenth of the time)
//   "normal"    otherwise, and when the file is missing or unreadable.
//
// Reading never fails: what cannot be read counts as 0 (and swap as encrypted).
// Sums saturate at the 64-bit limit. Safe from any thread; holds no state.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarnkit {

struct TarnKernelMemoryFigures {
  std::int64_t physicalTotalBytes = 0;
  std::int64_t physicalUsedBytes = 0;
  std::int64_t compressedBytes = 0;
  std::int64_t swapTotalBytes = 0;
  std::int64_t swapUsedBytes = 0;
  bool swapEncrypted = true;
  std::string pressureLevel = "normal";

  friend bool operator==(const TarnKernelMemoryFigures&, const TarnKernelMemoryFigures&) = default;
};

// The memory app's sparse disk images that are mounted: how many, their total
// capacity, the space they use, and their names in the order found.
struct TarnSparseDiskScan {
  std::int64_t count = 0;
  std::int64_t capacityBytes = 0;
  std::int64_t usedBytes = 0;
  std::vector<std::string> names{};

  friend bool operator==(const TarnSparseDiskScan&, const TarnSparseDiskScan&) = default;
};

struct TarnVolumeCapacity {
  std::int64_t totalBytes = 0;
  std::int64_t availableBytes = 0;
};

struct TarnMemoryProbe {
  std::filesystem::path procRoot = "/proc";
  std::filesystem::path sysRoot = "/sys";
  // Where mounted images appear, one folder per volume name. Unset: the desktop's
  // removable-media folder, /run/media/<user> (or /media/<user> where that is
  // the one in use).
  std::optional<std::filesystem::path> volumesRoot{};
  // Unset: the user's Caches and Application Support folders at the time of the
  // call (paths::caches(), paths::applicationSupport()).
  std::optional<std::filesystem::path> cachesDirectory{};
  std::optional<std::filesystem::path> applicationSupportDirectory{};
  // Total and available bytes of the volume mounted at a path; none when nothing
  // is mounted there or the file system cannot say. Unset: a mount point test
  // and statvfs.
  std::function<std::optional<TarnVolumeCapacity>(const std::filesystem::path&)> volumeCapacity{};

  TarnKernelMemoryFigures readKernelMemoryAndSwap() const;
  TarnSparseDiskScan detectMountedTarnRAMSparseDisks() const;

  // The live system's answer for volumeCapacity.
  static std::optional<TarnVolumeCapacity> mountedVolumeCapacity(const std::filesystem::path& path);
  // The folder used when volumesRoot is unset.
  static std::filesystem::path defaultVolumesRoot();
};

}  // namespace tarnkit
