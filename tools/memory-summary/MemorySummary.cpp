// memory-summary: prints this machine's virtual-memory summary, the one the
// suite's status views show: the kernel's memory and swap figures, with the
// memory app's live status laid over them while it runs, and the texts the views
// put in their badge and gauge.
//
//   memory-summary [--telemetry DIR] [--proc DIR] [--sys DIR] [--volumes DIR]
//
// The options point the reader at other folders (a copy of /proc, a telemetry
// folder), for trying fixtures by hand.
#include "Platform/Foundation/Bundle.hpp"
#include "TarnKit/System/TarnSuiteTelemetryBus.hpp"
#include "TarnKit/Utilities/TarnByteFormatter.hpp"
#include "ZivuZoveBundleInfo.hpp"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

namespace {

using tarnkit::TarnByteFormatter;

std::string bytes(std::int64_t value) { return TarnByteFormatter::format(value) + " (" + std::to_string(value) + ")"; }

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& name : names) out += (out.empty() ? "" : ", ") + name;
  return out.empty() ? "-" : out;
}

int usage() {
  std::fprintf(stderr, "usage: memory-summary [--telemetry DIR] [--proc DIR] [--sys DIR] [--volumes DIR]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // The texts follow the command's language preference and packs.
  platform::Bundle::setMain(zivuzove::bundleInfo());
  std::optional<std::filesystem::path> telemetry;
  tarnkit::TarnMemoryProbe probe;
  for (int i = 1; i < argc; ++i) {
    const char* option = argv[i];
    if (i + 1 >= argc) return usage();
    const char* value = argv[++i];
    if (std::strcmp(option, "--telemetry") == 0) {
      telemetry = value;
    } else if (std::strcmp(option, "--proc") == 0) {
      probe.procRoot = value;
    } else if (std::strcmp(option, "--sys") == 0) {
      probe.sysRoot = value;
    } else if (std::strcmp(option, "--volumes") == 0) {
      probe.volumesRoot = value;
    } else {
      return usage();
    }
  }

  const tarnkit::TarnSuiteTelemetryBus bus(telemetry, probe);
  const auto s = bus.readVirtualMemorySummary();
  auto line = [](const char* label, const std::string& value) { std::printf("%-26s %s\n", label, value.c_str()); };
  auto percent = [](double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f%%", value);
    return std::string(buffer);
  };

  line("Physical memory", bytes(s.physicalTotalBytes));
  line("In use", bytes(s.physicalUsedBytes) + ", " + percent(s.physicalUsedPercent()));
  line("Compressed", bytes(s.compressedBytes));
  line("Swap", bytes(s.swapUsedBytes) + " of " + bytes(s.swapTotalBytes) + ", " + percent(s.swapUsedPercent()));
  line("Swap encrypted", s.swapEncrypted ? "yes" : "no");
  line("Swap files", std::to_string(s.swapFileCount));
  line("Pressure", s.pressureLevel);
  line("Memory app running", s.isTarnRAMRunning ? "yes" : "no");
  line("Disk pools", std::to_string(s.activeDiskPoolCount) + ": " + joined(s.diskPoolNames) + ", " +
                         bytes(s.diskPoolActualDiskBytes) + " of " + bytes(s.diskPoolVirtualBytes));
  line("Sparse disks", std::to_string(s.mountedSparseDiskCount) + ": " + joined(s.sparseDiskNames) + ", " +
                           bytes(s.sparseDiskActualBytes) + " of " + bytes(s.sparseDiskVirtualBytes));
  line("RAM disks",
       std::to_string(s.mountedRAMDiskCount) + ": " + joined(s.ramDiskNames) + ", " + bytes(s.ramDiskTotalBytes));
  line("Frozen apps", std::to_string(s.frozenAppCount) + ", reclaimed " + bytes(s.reclaimedFromFrozenBytes));
  line("Virtual space", s.virtualSpaceUsageText() + ", " + percent(s.virtualUsedPercent()));
  line("Effective capacity", bytes(s.totalEffectiveMemoryCapacityBytes()));
  line("Effective use", bytes(s.totalEffectiveUsedBytes()));
  line("Badge", s.compactBadgeText().empty() ? "-" : s.compactBadgeText());
  line("Token", s.compactVirtualUsedToken());
  return 0;
}
