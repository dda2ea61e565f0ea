/*
 * Tests how memory figures are gathered and merged into one summary. A probe reads the kernel's
 * memory, swap and pressure files and looks for mounted disk images; its root folders and capacity
 * lookup can be replaced, so tests can run it on a temporary tree. The compose step joins those
 * figures with the memory app's published status, where one is fresh enough, and the bus does both
 * steps in one call. The remaining tests check the totals, percentages and short texts derived
 * from a summary, including sums that would pass the 64-bit range.
 */
#include "TarnKit/System/TarnSuiteTelemetryBus.hpp"
#include "TarnKit/System/TarnVirtualMemorySummary.hpp"

#include "../KitTestSupport.hpp"
#include "TestSupport/TestEnvironment.hpp"

#include <gtest/gtest.h>

#include <unistd.h>
#include <chrono>
#include <limits>
#include <map>

using namespace tarnkit;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr std::int64_t KiB = 1024;
using tarnkit::kittest::kSelf;

// MemFree plays no part in the expected result: used memory is the sum of Unevictable, AnonPages,
// Shmem and Zswap, 6760000 kB, not total less free, which would be 14000000 kB. Swap in use is
// 4000000 - 3000000 = 1000000 kB.
const char* kMeminfo =
    "MemTotal:       16000000 kB\n"
    "MemFree:         2000000 kB\n"
    "Unevictable:       10000 kB\n"
    "AnonPages:       6000000 kB\n"
    "Shmem:            500000 kB\n"
    "SwapTotal:       4000000 kB\n"
    "SwapFree:        3000000 kB\n"
    "Zswap:            250000 kB\n";

// Device-mapper nodes of a fixture /sys: dm-0 a crypt target, dm-1 an LVM
// volume on it, dm-2 an LVM volume on a plain disk.
void writeSysFixture(const fs::path& sys) {
  testsupport::writeText(sys / "class/block/dm-0/dm/uuid", "CRYPT-LUKS2-abc-cryptswap\n");
  testsupport::writeText(sys / "class/block/dm-0/dm/name", "cryptswap\n");
  testsupport::writeText(sys / "class/block/dm-1/dm/uuid", "LVM-xyz\n");
  testsupport::writeText(sys / "class/block/dm-1/dm/name", "vg-swap\n");
  fs::create_directories(sys / "class/block/dm-1/slaves/dm-0");
  testsupport::writeText(sys / "class/block/dm-2/dm/uuid", "LVM-plain\n");
  // sda3 gets no dm folder, so following the slaves of dm-2 ends at a plain device, whereas dm-1
  // leads to the crypt target dm-0.
  fs::create_directories(sys / "class/block/dm-2/slaves/sda3");
  fs::create_directories(sys / "class/block/sda3");
}

// An empty list leaves just the header, which stands for no swap. The row sizes are not the source
// of the swap figures: with two devices they add up to 8000000, yet the expected total stays at
// the 4000000 from meminfo.
std::string swaps(const std::vector<std::string>& devices) {
  std::string text = "Filename\t\t\t\tType\t\tSize\t\tUsed\t\tPriority\n";
  for (const auto& d : devices) text += d + "\tpartition\t4000000\t\t1000000\t\t-2\n";
  return text;
}

// An empty optional means that the file is not created at all, which is a different case from a
// file with useless text.
struct KernelCase {
  const char* what;
  std::optional<std::string> meminfo;
  std::optional<std::string> swaps;
  std::optional<std::string> pressure;
  TarnKernelMemoryFigures expected;
};

TEST(TarnMemoryProbeTests, KernelFiguresFromFixtureFiles) {
  const std::int64_t total = 16000000 * KiB;
  const std::int64_t used = (10000 + 6000000 + 500000 + 250000) * KiB;
  // Swap counts as encrypted unless a device is found plain, so an empty list gives true and dm-0
  // beside dm-2 gives false. A missing or garbled pressure file means normal. In the capped case
  // 400 + 500 + 300 = 1200 kB is cut to the total of 1000 kB. In the last case the kB figure times
  // 1024 passes the 64-bit range and stops at its maximum.
  const KernelCase cases[] = {
      {"plain swap partition, calm",
       kMeminfo,
       swaps({"/dev/sda2"}),
       "some avg10=0.00 avg60=0.00 avg300=0.00 total=0\nfull avg10=0.00 avg60=0.00 avg300=0.00 total=0\n",
       {total, used, 250000 * KiB, 4000000 * KiB, 1000000 * KiB, false, "normal"}},
      {"crypt swap, some stall",
       kMeminfo,
       swaps({"/dev/dm-0"}),
       "some avg10=12.50 avg60=3.00 avg300=1.00 total=99\nfull avg10=1.00 avg60=0.00 avg300=0.00 total=9\n",
       {total, used, 250000 * KiB, 4000000 * KiB, 1000000 * KiB, true, "warning"}},
      {"crypt by mapper name and LVM on crypt, full stall",
       kMeminfo,
       swaps({"/dev/mapper/cryptswap", "/dev/mapper/vg-swap"}),
       "some avg10=80.00 avg60=3.00 avg300=1.00 total=99\nfull avg10=10.00 avg60=0.00 avg300=0.00 total=9\n",
       {total, used, 250000 * KiB, 4000000 * KiB, 1000000 * KiB, true, "critical"}},
      {"one plain device among crypt ones",
       kMeminfo,
       swaps({"/dev/dm-0", "/dev/dm-2"}),
       std::nullopt,
       {total, used, 250000 * KiB, 4000000 * KiB, 1000000 * KiB, false, "normal"}},
      {"no swap device",
       kMeminfo,
       swaps({}),
       "garbage",
       {total, used, 250000 * KiB, 4000000 * KiB, 1000000 * KiB, true, "normal"}},
      {"used capped at the total, no zswap",
       "MemTotal: 1000 kB\nUnevictable: 400 kB\nAnonPages: 500 kB\nShmem: 300 kB\n",
       swaps({}),
       std::nullopt,
       {1000 * KiB, 1000 * KiB, 0, 0, 0, true, "normal"}},
      {"nothing readable", std::nullopt, std::nullopt, std::nullopt, {0, 0, 0, 0, 0, true, "normal"}},
      {"absurd figures saturate",
       "MemTotal: 9223372036854775807 kB\nAnonPages: 9223372036854775807 kB\nShmem: 5 kB\n",
       swaps({}),
       std::nullopt,
       {std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::max(), 0, 0, 0, true, "normal"}},
  };
  for (const auto& c : cases) {
    // A new folder for each case keeps a file written for one case from standing in for one that a
    // later case leaves out.
    testsupport::TempDir dir;
    writeSysFixture(dir / "sys");
    if (c.meminfo) testsupport::writeText(dir / "proc/meminfo", *c.meminfo);
    if (c.swaps) testsupport::writeText(dir / "proc/swaps", *c.swaps);
    if (c.pressure) testsupport::writeText(dir / "proc/pressure/memory", *c.pressure);
    const TarnMemoryProbe probe{.procRoot = dir / "proc", .sysRoot = dir / "sys"};
    EXPECT_EQ(probe.readKernelMemoryAndSwap(), c.expected) << c.what;
  }
}

TEST(TarnMemoryProbeTests, ThisMachineGivesSensibleFigures) {
  // The default roots are the host's own, so exact values cannot be known and the checks are
  // limits and relations.
  const auto figures = TarnMemoryProbe{}.readKernelMemoryAndSwap();
  EXPECT_GT(figures.physicalTotalBytes, 64 * 1024 * 1024);
  EXPECT_GT(figures.physicalUsedBytes, 0);
  EXPECT_LE(figures.physicalUsedBytes, figures.physicalTotalBytes);
  EXPECT_LE(figures.swapUsedBytes, figures.swapTotalBytes);
  EXPECT_TRUE(figures.pressureLevel == "normal" || figures.pressureLevel == "warning" ||
              figures.pressureLevel == "critical");
}

class TarnSparseDiskTests : public ::testing::Test {
 protected:
  // Builds a probe on the temporary tree. Its capacity lookup goes by the last path component in
  // volumes, so a test sets size and free space without mounting anything; an unknown name has no
  // capacity. The lookup holds this, so the probe must not be used after the fixture is gone.
  TarnMemoryProbe probe() {
    return TarnMemoryProbe{
        .procRoot = dir / "proc",
        .sysRoot = dir / "sys",
        .volumesRoot = dir / "Volumes",
        .cachesDirectory = dir / "Caches",
        .applicationSupportDirectory = dir / "Support",
        .volumeCapacity = [this](const fs::path& p) -> std::optional<TarnVolumeCapacity> {
          auto it = volumes.find(p.filename().string());
          if (it == volumes.end()) return std::nullopt;
          return it->second;
        },
    };
  }
  void image(const fs::path& folder, const std::string& name) { fs::create_directories(folder / name); }
  // A volume counts when its folder exists under the volumes root and a capacity is known, so this
  // sets both. Gamma below gets the capacity alone and is left out.
  void mounted(const std::string& name, std::int64_t total, std::int64_t available) {
    fs::create_directories(dir / "Volumes" / name);
    volumes[name] = {total, available};
  }

  testsupport::TempDir dir;
  std::map<std::string, TarnVolumeCapacity> volumes;
};

TEST_F(TarnSparseDiskTests, CountsMountedImagesOfBothPoolFoldersOnce) {
  const fs::path pools = dir / "Caches/TarnRAM/Pools";
  const fs::path custom = dir / "custom pools";
  // The setting has spaces in front and an escaped newline behind, so the folder is found only if
  // the value is trimmed.
  testsupport::writeText(dir / "Support/TarnRAM/config.json",
                         "{\"customPoolDirectory\": \"  " + custom.string() + "\\n\"}");
  image(pools, "Alpha.sparsebundle");
  image(pools, "Beta.SparseBundle");
  image(pools, "Gamma.sparsebundle");  // not mounted
  image(pools, "Empty.sparsebundle");  // reports no capacity
  image(pools, ".Hidden.sparsebundle");
  image(pools, "notes.txt");
  image(custom, "Alpha.sparsebundle");  // counted once
  image(custom, "Gamma.sparsebundle");  // met before, not looked at again
  image(custom, "Delta.sparsebundle");
  mounted("Alpha", 10'000'000'000, 4'000'000'000);
  mounted("Beta", 2'000'000'000, 3'000'000'000);  // more free than total: uses 0
  mounted("Empty", 0, 0);
  mounted("Delta", 1'000'000'000, 0);
  mounted("Hidden", 5'000'000'000, 0);
  volumes["Gamma"] = {7, 0};  // capacity known but no folder under the volumes root

  const auto scan = probe().detectMountedTarnRAMSparseDisks();
  // Sizes add up to 10 + 2 + 1 = 13 billion bytes. Used space is total less available, held at 0
  // or above: 6 for Alpha, 0 for Beta and 1 for Delta, 7 together.
  EXPECT_EQ(scan, (TarnSparseDiskScan{3, 13'000'000'000, 7'000'000'000, {"Alpha", "Beta", "Delta"}}));
}

TEST_F(TarnSparseDiskTests, ABlankOrBrokenSettingAddsNoFolder) {
  const fs::path custom = dir / "custom";
  // The folder holds an image that would count, so a result of 0 means the broken setting added no
  // folder. The valid setting at the end turns the same layout into 1.
  image(custom, "Delta.sparsebundle");
  mounted("Delta", 1'000'000'000, 0);
  for (const std::string& config :
       std::vector<std::string>{"{\"customPoolDirectory\": \" \\n\\t\"}", "{\"customPoolDirectory\": 5}",
                                "[\"" + custom.string() + "\"]", "not json"}) {
    testsupport::writeText(dir / "Support/TarnRAM/config.json", config);
    EXPECT_EQ(probe().detectMountedTarnRAMSparseDisks().count, 0) << config;
  }
  testsupport::writeText(dir / "Support/TarnRAM/config.json", "{\"customPoolDirectory\": \"" + custom.string() + "\"}");
  EXPECT_EQ(probe().detectMountedTarnRAMSparseDisks().count, 1);
}

TEST(TarnMemoryProbeTests, OnlyAMountPointHasAVolumeCapacity) {
  testsupport::TempDir dir;
  fs::create_directories(dir / "NotMounted");
  // A plain folder could still answer a capacity query with the figures of the file system it lies
  // on. Insisting on a mount point keeps a leftover folder under the volumes root from counting
  // with the host disk's size.
  EXPECT_FALSE(TarnMemoryProbe::mountedVolumeCapacity(dir / "NotMounted"));
  EXPECT_FALSE(TarnMemoryProbe::mountedVolumeCapacity(dir / "Missing"));
  const auto root = TarnMemoryProbe::mountedVolumeCapacity("/");
  ASSERT_TRUE(root);
  EXPECT_GT(root->totalBytes, 0);
}

// ---- the summary -------------------------------------------------------------

TarnKernelMemoryFigures kernel() {
  return {.physicalTotalBytes = 16'000'000'000,
          .physicalUsedBytes = 6'000'000'000,
          .compressedBytes = 500'000'000,
          .swapTotalBytes = 4'000'000'000,
          .swapUsedBytes = 1'000'000'000,
          .swapEncrypted = false,
          .pressureLevel = "normal"};
}

// The values differ from those of kernel() so that a result shows its source. The zeros for total
// and compressed bytes test the fallback to the kernel, and the swap total is below the kernel's
// to test that the larger one is kept.
TarnRAMLiveStatus memoryApp(platform::Date at) {
  return TarnRAMLiveStatus{.timestamp = at,
                           .senderPID = kSelf,
                           .physicalTotalBytes = 0,
                           .physicalUsedBytes = 7'000'000'000,
                           .compressedBytes = 0,
                           .usedPercent = 43,
                           .swapTotalBytes = 2'000'000'000,
                           .swapUsedBytes = 1'500'000'000,
                           .swapFileCount = 3,
                           .swapEncrypted = true,
                           .pressureLevel = "critical",
                           .healthScore = 60,
                           .activeDiskPoolCount = 1,
                           .diskPoolVirtualBytes = 8'000'000'000,
                           .diskPoolActualDiskBytes = 2'000'000'000,
                           .diskPoolNames = {"P"},
                           .mountedSparseDiskCount = 1,
                           .sparseDiskVirtualBytes = 3'000'000'000,
                           .sparseDiskActualBytes = 1'000'000'000,
                           .sparseDiskNames = {"S"},
                           .mountedRAMDiskCount = 1,
                           .ramDiskTotalBytes = 1'000'000'000,
                           .ramDiskNames = {"R"},
                           .frozenAppCount = 1,
                           .frozenPIDs = {99},
                           .reclaimedFromFrozenBytes = 300'000'000};
}

TEST(TarnVirtualMemorySummaryTests, WithoutTheMemoryAppTheKernelStandsAlone) {
  const TarnSparseDiskScan disks{2, 5'000'000'000, 1'000'000'000, {"A", "B"}};
  // With no status the sparse disks come from the scan, while pools, RAM disks and frozen apps
  // stay at their defaults.
  const auto s = TarnVirtualMemorySummary::compose(kernel(), std::nullopt, disks);
  EXPECT_EQ(s, (TarnVirtualMemorySummary{.physicalTotalBytes = 16'000'000'000,
                                         .physicalUsedBytes = 6'000'000'000,
                                         .compressedBytes = 500'000'000,
                                         .swapTotalBytes = 4'000'000'000,
                                         .swapUsedBytes = 1'000'000'000,
                                         .swapFileCount = 0,
                                         .swapEncrypted = false,
                                         .pressureLevel = "normal",
                                         .isTarnRAMRunning = false,
                                         .mountedSparseDiskCount = 2,
                                         .sparseDiskVirtualBytes = 5'000'000'000,
                                         .sparseDiskActualBytes = 1'000'000'000,
                                         .sparseDiskNames = {"A", "B"}}));
}

TEST(TarnVirtualMemorySummaryTests, AFreshStatusWinsWhereTheRulesSay) {
  // The status also replaces the disk scan, so the scan's entry is dropped and the sparse disk
  // names come from the app.
  const auto s = TarnVirtualMemorySummary::compose(kernel(), memoryApp(platform::now()), {9, 9, 9, {"ignored"}});
  EXPECT_TRUE(s.isTarnRAMRunning);
  EXPECT_EQ(s.physicalTotalBytes, 16'000'000'000);  // the status said 0
  EXPECT_EQ(s.physicalUsedBytes, 7'000'000'000);
  EXPECT_EQ(s.compressedBytes, 500'000'000);
  EXPECT_EQ(s.swapTotalBytes, 4'000'000'000);  // the larger one
  EXPECT_EQ(s.swapUsedBytes, 1'500'000'000);
  EXPECT_EQ(s.swapFileCount, 3);
  EXPECT_TRUE(s.swapEncrypted);
  EXPECT_EQ(s.pressureLevel, "critical");
  EXPECT_EQ(s.sparseDiskNames, std::vector<std::string>{"S"});
  EXPECT_EQ(s.frozenPIDs, std::vector<std::int32_t>{99});
  EXPECT_EQ(s.reclaimedFromFrozenBytes, 300'000'000);
}

TEST(TarnVirtualMemorySummaryTests, TheBusUsesTheMemoryAppOnlyWithinEighteenSeconds) {
  testsupport::IsolatedHome home;
  testsupport::TempDir proc;
  testsupport::writeText(proc / "meminfo", kMeminfo);
  TarnSuiteTelemetryBus bus{
      home.home() / "Telemetry",
      TarnMemoryProbe{.procRoot = proc.path(), .sysRoot = proc / "nosys", .volumesRoot = home.home() / "Volumes"}};
  // The 18 second case needs whole seconds, since files store no fraction. With a time of 100.7, a
  // record for 82.7 could be stored as 82 and read at age 18.7, just over the limit.
  const auto now = std::chrono::floor<std::chrono::seconds>(platform::now());
  auto s = bus.readVirtualMemorySummary(now);
  EXPECT_FALSE(s.isTarnRAMRunning);
  EXPECT_EQ(s.physicalTotalBytes, 16000000 * KiB);
  EXPECT_EQ(s.activeDiskPoolCount, 0);
  EXPECT_TRUE(s.frozenPIDs.empty());

  // The limit is inclusive: 18 s is accepted and 19 s is not, though the sender is the same live
  // process in both cases.
  bus.publishRAMStatus(memoryApp(now - 18s), false);
  EXPECT_TRUE(bus.readVirtualMemorySummary(now).isTarnRAMRunning);
  bus.publishRAMStatus(memoryApp(now - 19s), false);
  EXPECT_FALSE(bus.readVirtualMemorySummary(now).isTarnRAMRunning);
}

TEST(TarnVirtualMemorySummaryTests, ComputedValues) {
  TarnVirtualMemorySummary s{.physicalTotalBytes = 16'000'000'000, .physicalUsedBytes = 4'000'000'000};
  EXPECT_EQ(s.physicalUsedPercent(), 25);
  EXPECT_FALSE(s.isSwapActive());
  EXPECT_EQ(s.compactBadgeText(), "");
  EXPECT_EQ(s.virtualSpaceUsageText(), "0 B");
  EXPECT_EQ(s.compactVirtualUsedToken(), "0G");
  EXPECT_EQ(s.virtualUsedPercent(), 0);

  s.swapTotalBytes = 2'000'000'000;
  EXPECT_TRUE(s.isSwapActive());
  EXPECT_FALSE(s.isAnyVirtualMemoryActive());
  // Idle swap is shown here although it does not count as active virtual memory; the badge drops
  // it once there is a pool, and shows it again when some of it is used.
  EXPECT_EQ(s.compactBadgeText(), "Swap 0 B / 2.00 GB");
  s.activeDiskPoolCount = 1;
  s.diskPoolVirtualBytes = 8'000'000'000;
  EXPECT_EQ(s.compactBadgeText(), "Pool 8.00 GB");
  s.mountedRAMDiskCount = 1;
  s.ramDiskTotalBytes = 1'500'000'000;
  s.swapUsedBytes = 500'000'000;
  EXPECT_EQ(s.compactBadgeText(), "Pool 8.00 GB + RAMDisk 1.50 GB + Swap 500.0 MB");
  // In billions of bytes, pool 8 and RAM disk 1.5 make 9.5, and swap adds 2 for 11.5 allocated.
  // Used is 0.5 of swap plus the RAM disk's 1.5, which counts in full. Physical memory then adds
  // 16 to the capacity and 4 to the used side.
  EXPECT_EQ(s.totalTarnRAMVirtualCapacityBytes(), 9'500'000'000);
  EXPECT_EQ(s.totalVirtualAllocatedBytes(), 11'500'000'000);
  EXPECT_EQ(s.totalVirtualUsedBytes(), 2'000'000'000);
  EXPECT_EQ(s.totalEffectiveMemoryCapacityBytes(), 27'500'000'000);
  EXPECT_EQ(s.totalEffectiveUsedBytes(), 6'000'000'000);
  EXPECT_EQ(s.swapUsedPercent(), 25);
  EXPECT_EQ(s.virtualSpaceUsageText(), "2.00 GB / 11.50 GB");

  // Used beyond allocated still reads at most 100.
  TarnVirtualMemorySummary over{.swapTotalBytes = 1, .swapUsedBytes = 1, .diskPoolActualDiskBytes = 5'000'000'000};
  EXPECT_EQ(over.virtualUsedPercent(), 100);
}

TEST(TarnVirtualMemorySummaryTests, UsedTokenInGigaOrMegabytes) {
  // The used figure decides the token, and the allocated one steps in when used is 0. Units are
  // decimal: 250'000'000 gives 250M, 1'500'000'000 gives 1.5G, and 12'000'000'000 gives 12G with
  // no decimal.
  const struct {
    std::int64_t used, allocated;
    const char* token;
  } cases[] = {
      {150'000'000'000, 0, "150G"}, {1'500'000'000, 0, "1.5G"}, {250'000'000, 0, "250M"},
      {0, 12'000'000'000, "12G"},   {0, 2'500'000'000, "2.5G"}, {0, 0, "0G"},
  };
  for (const auto& c : cases) {
    // Used through the disk-pool figure, allocated through the pool capacity.
    TarnVirtualMemorySummary s{.diskPoolVirtualBytes = c.allocated, .diskPoolActualDiskBytes = c.used};
    EXPECT_EQ(s.compactVirtualUsedToken(), c.token) << c.used << " " << c.allocated;
  }
}

TEST(TarnVirtualMemorySummaryTests, HugeStatusFiguresSaturateInsteadOfOverflowing) {
  constexpr auto max = std::numeric_limits<std::int64_t>::max();
  TarnVirtualMemorySummary s{.physicalTotalBytes = max,
                             .physicalUsedBytes = max,
                             .swapTotalBytes = max,
                             .swapUsedBytes = max,
                             .diskPoolVirtualBytes = max,
                             .diskPoolActualDiskBytes = max,
                             .sparseDiskVirtualBytes = max,
                             .sparseDiskActualBytes = max,
                             .ramDiskTotalBytes = max};
  // Several maximum figures go into these sums, and signed overflow is undefined in C++, so an
  // addition must stop at the maximum instead of wrapping.
  EXPECT_EQ(s.totalVirtualAllocatedBytes(), max);
  EXPECT_EQ(s.totalVirtualUsedBytes(), max);
  EXPECT_EQ(s.totalEffectiveMemoryCapacityBytes(), max);
  EXPECT_EQ(s.totalEffectiveUsedBytes(), max);
  // Multiplying used by 100 in 64-bit integers would overflow as well, so the ratio has to be
  // formed another way to give 100.
  EXPECT_EQ(s.virtualUsedPercent(), 100);
  EXPECT_FALSE(s.compactVirtualUsedToken().empty());
}

}  // namespace
