/*
 * Gathers memory, swap and pressure figures from the proc and sys trees, and separately finds
 * mounted disk images by matching bundle names in the pool folders to volumes. The two scans do
 * not depend on each other. Sources that cannot be read mostly give zeros, empty results or
 * "normal" instead of errors, so a 0 may mean that a figure was absent. The folders and the
 * capacity function can be replaced through members of the probe.
 */
#include "TarnKit/System/TarnMemoryProbe.hpp"

#include "TarnKit/System/TarnLiveRecord.hpp"

#include "Platform/Files/AtomicFile.hpp"
#include "Platform/Files/BoundedFileRead.hpp"
#include "Platform/Files/Paths.hpp"
#include "Platform/Json/Json.hpp"
#include "Platform/Text/Text.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <set>
#include <sstream>
#include <system_error>

namespace tarnkit {

namespace fs = std::filesystem;

namespace {

// "Key:   1234 kB" lines, in bytes.
std::map<std::string, std::int64_t> readMeminfo(const fs::path& file) {
  std::map<std::string, std::int64_t> values;
  auto text = platform::readFile(file);
  if (!text) return values;
  std::istringstream lines(*text);
  std::string line;
  while (std::getline(lines, line)) {
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::istringstream rest(line.substr(colon + 1));
    std::int64_t amount = 0;
    std::string unit;
    // Lines whose value is no number, or a negative one, are dropped, so callers see them as
    // missing keys.
    if (!(rest >> amount) || amount < 0) continue;
    rest >> unit;
    // "MemTotal: 16 kB" is stored as 16384 under "MemTotal"; a figure without a unit is a plain
    // count and stays unscaled.
    values[line.substr(0, colon)] = unit == "kB" ? saturatingMultiply(amount, 1024) : amount;
  }
  return values;
}

// /proc/swaps writes white space in a path as an octal escape ("\040").
std::string unescapeOctal(const std::string& field) {
  auto isOctal = [](char c) { return c >= '0' && c <= '7'; };
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    // The bounds test comes before the digits are read. A backslash without three octal digits
    // after it is copied as it stands.
    if (field[i] == '\\' && i + 3 < field.size() && isOctal(field[i + 1]) && isOctal(field[i + 2]) &&
        isOctal(field[i + 3])) {
      // For "\040" this gives 0 * 64 + 4 * 8 + 0 = 32, a space.
      out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

std::string readTrimmed(const fs::path& file) {
  auto text = platform::readFile(file);
  return text ? platform::text::trimmed(*text) : std::string();
}

// A block device sits on dm-crypt when its device-mapper target is a crypt
// target, or when it is a device-mapper layer (LVM, for one) whose every
// underlying device does.
bool isOnDmCrypt(const fs::path& sysRoot, const std::string& blockName, int depth = 0) {
  // The depth limit ends the recursion even if the links form a loop, and counts such a device as
  // not encrypted. An empty name, which swapBlockName() returns on failure, is answered the same
  // way.
  if (blockName.empty() || depth > 8) return false;
  const fs::path device = sysRoot / "class/block" / blockName;
  if (readTrimmed(device / "dm/uuid").starts_with("CRYPT-")) return true;
  std::error_code ec;
  fs::directory_iterator slaves(device / "slaves", ec);
  if (ec) return false;
  bool any = false;
  for (const auto& slave : slaves) {
    // A single unencrypted layer below is enough to refuse, since data may be written to it.
    if (!isOnDmCrypt(sysRoot, slave.path().filename().string(), depth + 1)) return false;
    any = true;
  }
  // Stays false for an empty slaves folder: a device with nothing beneath it and no crypt target
  // of its own is not encrypted.
  return any;
}

// The block device behind one /proc/swaps entry: a swap partition by its device
// name (a /dev/mapper name through device-mapper's own names), a swap file by
// the device of the file system that holds it.
std::string swapBlockName(const fs::path& sysRoot, const std::string& filename, const std::string& type) {
  std::error_code ec;
  if (type == "file") {
    struct stat info {};
    if (::stat(filename.c_str(), &info) != 0) return {};
    // A file on device 253:0 leads to the link dev/block/253:0, and the last part of its target is
    // the block name. If the link cannot be read, the name is empty.
    const fs::path link =
        sysRoot / "dev/block" / (std::to_string(major(info.st_dev)) + ":" + std::to_string(minor(info.st_dev)));
    return fs::read_symlink(link, ec).filename().string();
  }
  const fs::path path(filename);
  // The name under /dev/mapper is not the name used in class/block, so each device's dm/name is
  // compared until one matches, and that entry's folder name is returned.
  if (path.parent_path() == "/dev/mapper") {
    for (const auto& entry : fs::directory_iterator(sysRoot / "class/block", ec)) {
      if (readTrimmed(entry.path() / "dm/name") == path.filename().string()) return entry.path().filename().string();
    }
    return {};
  }
  // Resolves symbolic links first, so that an alias of a partition ends in the device's own name.
  return fs::weakly_canonical(path, ec).filename().string();
}

bool everySwapDeviceEncrypted(const fs::path& procRoot, const fs::path& sysRoot) {
  auto text = platform::readFile(procRoot / "swaps");
  if (!text) return true;
  std::istringstream lines(*text);
  std::string line;
  std::getline(lines, line);  // the header
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string filename, type;
    if (!(fields >> filename >> type)) continue;
    // The path is unescaped only after the line is split: an escaped space inside it would
    // otherwise break the field in two.
    if (!isOnDmCrypt(sysRoot, swapBlockName(sysRoot, unescapeOctal(filename), type))) return false;
  }
  return true;
}

// avg10 of the "some" or "full" line of a pressure file; 0 when absent.
double pressureAverage(const std::string& text, std::string_view kind) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // The kind is passed with its trailing space, so it matches the whole first word of the line.
    if (!line.starts_with(kind)) continue;
    const auto at = line.find("avg10=");
    if (at == std::string::npos) return 0;
    double value = 0;
    // The 6 skips "avg10=". from_chars stops at the first character that is not part of the
    // number, so "avg10=12.50 avg60=3.00" gives 12.5; if nothing parses, the value stays 0.
    const char* begin = line.data() + at + 6;
    std::from_chars(begin, line.data() + line.size(), value);
    return value;
  }
  return 0;
}

std::string pressureLevel(const fs::path& file) {
  auto text = platform::readFile(file);
  if (!text) return "normal";
  // "full" is tested first because it is the graver state. With full at 12 and some at 30 the
  // level is critical; with full at 3 and some at 14 it is warning.
  if (pressureAverage(*text, "full ") >= 10) return "critical";
  if (pressureAverage(*text, "some ") >= 10) return "warning";
  return "normal";
}

std::string userName() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf() returns -1 when it has no fixed limit, hence the fallback size.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* result = nullptr;
  // getpwuid_r() returns 0 with a null result when the user has no entry, so both are tested; the
  // numeric id then stands in for the name. pw_name points into the local buffer and is copied
  // into the returned string.
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result && result->pw_name)
    return result->pw_name;
  return std::to_string(::geteuid());
}

// The memory app's own setting for an extra pool folder, when it names one.
std::optional<fs::path> customPoolDirectory(const fs::path& applicationSupport) {
  auto bytes = platform::readBoundedFile(applicationSupport / "TarnRAM/config.json", {.followLinks = true});
  if (!bytes) return std::nullopt;
  try {
    const auto config = platform::parseJson(*bytes);
    if (!config.is_object()) return std::nullopt;
    const auto it = config.find("customPoolDirectory");
    if (it == config.end() || !it->is_string()) return std::nullopt;
    auto trimmed = platform::text::trimmed(it->get<std::string>());
    // A setting of white space alone counts as unset; otherwise an empty path would be scanned as
    // a folder.
    if (trimmed.empty()) return std::nullopt;
    return fs::path(trimmed);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Entry names of a folder, hidden ones left out, in name order.
std::vector<std::string> visibleEntries(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return names;
  // A failed increment(ec) makes the iterator equal to the end, so the names read so far are still
  // sorted and returned.
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    auto name = it->path().filename().string();
    if (!name.starts_with('.')) names.push_back(std::move(name));
  }
  // Directory order is unspecified; sorting keeps the order of the scan's names the same from call
  // to call.
  std::ranges::sort(names);
  return names;
}

}  // namespace

TarnKernelMemoryFigures TarnMemoryProbe::readKernelMemoryAndSwap() const {
  TarnKernelMemoryFigures figures;
  const auto meminfo = readMeminfo(procRoot / "meminfo");
  auto value = [&](const char* key) {
    auto it = meminfo.find(key);
    return it == meminfo.end() ? std::int64_t{0} : it->second;
  };
  figures.physicalTotalBytes = value("MemTotal");
  figures.compressedBytes = value("Zswap");
  const std::int64_t wired = value("Unevictable");
  const std::int64_t internal = saturatingAdd(value("AnonPages"), value("Shmem"));
  // File cache is left out of this sum. With 1 GB unevictable, 4 GB anonymous, 1 GB shared and 0.5
  // GB compressed, it is 6.5 GB.
  const std::int64_t used = saturatingAdd(saturatingAdd(wired, internal), figures.compressedBytes);
  // Locked anonymous pages can appear in both Unevictable and AnonPages, so the sum may pass the
  // total and is capped. Without a MemTotal the result is 0.
  figures.physicalUsedBytes = std::min(used, figures.physicalTotalBytes);
  figures.swapTotalBytes = value("SwapTotal");
  figures.swapUsedBytes = std::max<std::int64_t>(0, figures.swapTotalBytes - value("SwapFree"));
  figures.swapEncrypted = everySwapDeviceEncrypted(procRoot, sysRoot);
  figures.pressureLevel = pressureLevel(procRoot / "pressure/memory");
  return figures;
}

TarnSparseDiskScan TarnMemoryProbe::detectMountedTarnRAMSparseDisks() const {
  // The default pool comes first, so its names precede those of the custom folder; sorting applies
  // within each folder only.
  std::vector<fs::path> folders{cachesDirectory.value_or(platform::paths::caches()) / "TarnRAM/Pools"};
  if (auto custom = customPoolDirectory(applicationSupportDirectory.value_or(platform::paths::applicationSupport())))
    folders.push_back(*custom);
  const fs::path volumes = volumesRoot.value_or(defaultVolumesRoot());
  const auto capacityOf = volumeCapacity ? volumeCapacity : &TarnMemoryProbe::mountedVolumeCapacity;

  TarnSparseDiskScan scan;
  std::set<std::string> seen;
  for (const auto& folder : folders) {
    for (const auto& entry : visibleEntries(folder)) {
      const fs::path entryPath(entry);
      // Only the extension ignores case. "Work.SparseBundle" is accepted, and its volume is looked
      // up as "Work" with the case kept.
      if (platform::text::lowercased(entryPath.extension().string()) != ".sparsebundle") continue;
      const std::string name = entryPath.stem().string();
      // Remembered before its volume is looked at: a second image of the same
      // name is never counted, mounted or not.
      if (name.empty() || !seen.insert(name).second) continue;
      const fs::path volume = volumes / name;
      std::error_code ec;
      // symlink_status() does not follow a link, so even a dangling one counts as existing here;
      // the capacity function decides whether it is a volume.
      if (!fs::exists(fs::symlink_status(volume, ec))) continue;
      const auto capacity = capacityOf(volume);
      if (!capacity || capacity->totalBytes < 1) continue;
      ++scan.count;
      scan.capacityBytes = saturatingAdd(scan.capacityBytes, capacity->totalBytes);
      // Both clamps matter: with a total of 100, an available figure of -5 gives 100 used, and one
      // of 120 gives 0.
      scan.usedBytes = saturatingAdd(
          scan.usedBytes,
          std::max<std::int64_t>(0, capacity->totalBytes - std::max<std::int64_t>(capacity->availableBytes, 0)));
      scan.names.push_back(name);
    }
  }
  return scan;
}

std::optional<TarnVolumeCapacity> TarnMemoryProbe::mountedVolumeCapacity(const fs::path& path) {
  // A plain folder would report the capacity of the disk it lies on, so only a
  // mount point counts: its device differs from its parent's.
  struct stat self {
  }, parent{};
  // lstat() looks at the entry itself, so a symbolic link to a mounted volume is refused.
  if (::lstat(path.c_str(), &self) != 0 || !S_ISDIR(self.st_mode)) return std::nullopt;
  if (::stat(path.parent_path().c_str(), &parent) != 0) return std::nullopt;
  // The same device with another inode is a plain folder. When both match, the path is its own
  // parent, as "/" is, and that counts as a mount point.
  if (self.st_dev == parent.st_dev && self.st_ino != parent.st_ino) return std::nullopt;
  struct statvfs info {};
  if (::statvfs(path.c_str(), &info) != 0) return std::nullopt;
  // statvfs counts f_blocks and f_bavail in units of f_frsize: 1000 blocks of 4096 bytes make
  // 4096000. f_bavail leaves out blocks reserved for privileged users, so those count as used.
  const auto unit = static_cast<std::int64_t>(info.f_frsize);
  return TarnVolumeCapacity{
      .totalBytes = saturatingMultiply(static_cast<std::int64_t>(info.f_blocks), unit),
      .availableBytes = saturatingMultiply(static_cast<std::int64_t>(info.f_bavail), unit),
  };
}

fs::path TarnMemoryProbe::defaultVolumesRoot() {
  const std::string user = userName();
  const fs::path runMedia = fs::path("/run/media") / user;
  const fs::path media = fs::path("/media") / user;
  std::error_code ec;
  // The /media folder is chosen only when it exists and the /run/media one does not. If neither
  // exists, the path returned is not there, and the scan finds no volumes.
  if (!fs::is_directory(runMedia, ec) && fs::is_directory(media, ec)) return media;
  return runMedia;
}

}  // namespace tarnkit
