/*
 * Keeps small per-app record files in one folder and turns them back into status values, tiles and
 * a memory summary. The typed publish and read methods are thin wrappers that name an app and a
 * record type; the private templates do the shared work through the file table. Writing goes from
 * encoding to atomic replacement to an optional notice. Reading goes from a size-limited load to
 * decoding to a freshness check, and a step that fails ends in no value. Live tiles take the same
 * path, but their folder is scanned as a whole.
 */
#include "TarnKit/System/TarnSuiteTelemetryBus.hpp"

#include "TarnKit/System/TarnLiveRecord.hpp"

#include "Platform/Files/AtomicFile.hpp"
#include "Platform/Files/BoundedFileRead.hpp"
#include "Platform/Files/Paths.hpp"
#include "Platform/Text/Text.hpp"

#include <algorithm>
#include <system_error>

namespace tarnkit {

namespace fs = std::filesystem;

namespace {

struct StatusFile {
  TarnSuiteApp app;
  const char* name;
};

// Decides which apps have a status file. publish() and read() dereference the lookup's result
// unchecked, so an app passed to them must have a row here. Tiles do not use this table.
constexpr StatusFile kStatusFiles[] = {
    {TarnSuiteApp::tarnRAM, "tarnram-live.json"},     {TarnSuiteApp::tarnPulse, "tarnpulse-live.json"},
    {TarnSuiteApp::tarnKill, "tarnkill-live.json"},   {TarnSuiteApp::tarnMixer, "tarnmixer-live.json"},
    {TarnSuiteApp::tarnMusic, "tarnmusic-live.json"}, {TarnSuiteApp::tarnFocus, "tarnfocus-live.json"},
    {TarnSuiteApp::tarnTask, "tarntask-live.json"},
};

std::optional<std::string> readRecordFile(const fs::path& file) {
  return platform::readBoundedFile(
      file, {.maxBytes = TarnSuiteTelemetryBus::maxRecordBytes, .followLinks = false, .fallback = "Read as no status"});
}

// Writes what the record encodes to; a record that cannot be encoded (a number
// that is not finite) leaves the old file in place. Failures are not reported.
template <class Record>
bool writeRecord(const fs::path& file, const Record& record) {
  std::string bytes;
  try {
    bytes = record.encoded();
  } catch (const std::exception&) {
    return false;
  }
  try {
    platform::writeFileAtomically(file, bytes);
  } catch (const std::exception&) {
  }
  // A failed file write also gets here: false is kept for records that could not be encoded, and
  // publishLiveTile() bases its notice on that difference.
  return true;
}

struct Extent {
  double minX, minY, width, height;
  double maxX() const { return minX + width; }
  double maxY() const { return minY + height; }
};

// qualifies() takes minX and minY as the low edges and rejects sizes of 1 or less, so the
// rectangle is brought to its standardized form first.
Extent extentOf(const TarnScreenRect& rect) {
  const auto r = rect.standardized();
  return {r.x, r.y, r.width, r.height};
}

bool qualifies(const Extent& dragged, const Extent& zone) {
  // The test is negated as a whole so that a NaN size, which fails every comparison, is rejected
  // too. It also keeps a zero area out of the division at the end.
  if (!(dragged.width > 1 && dragged.height > 1 && zone.width > 1 && zone.height > 1)) return false;
  const double midX = dragged.minX + dragged.width / 2;
  const double midY = dragged.minY + dragged.height / 2;
  // The far edges are excluded: for a zone from 0 to 100, a centre at 0 is inside and one at 100
  // is not, so two zones that share an edge never both claim a centre on it.
  if (midX >= zone.minX && midX < zone.maxX() && midY >= zone.minY && midY < zone.maxY()) return true;
  const double overlapWidth = std::min(dragged.maxX(), zone.maxX()) - std::max(dragged.minX, zone.minX);
  const double overlapHeight = std::min(dragged.maxY(), zone.maxY()) - std::max(dragged.minY, zone.minY);
  // Both sides are checked before multiplying, since two negative overlaps would give a positive
  // area: -10 by -20 would count as 200.
  if (!(overlapWidth > 0 && overlapHeight > 0)) return false;
  // The share is taken of the dragged frame, not of the zone. A 100 by 100 frame reaching 30
  // points into a zone over its full height gives 3000 / 10000 = 0.3 and qualifies; at 20 points
  // it gives 0.2 and does not.
  return overlapWidth * overlapHeight / (dragged.width * dragged.height) >= 0.22;
}

}  // namespace

TarnSuiteTelemetryBus& TarnSuiteTelemetryBus::shared() {
  static TarnSuiteTelemetryBus bus;
  return bus;
}

TarnSuiteTelemetryBus::TarnSuiteTelemetryBus(std::optional<fs::path> baseDirectory, TarnMemoryProbe memoryProbe)
    : baseDirectory_(baseDirectory ? *baseDirectory
                                   : platform::paths::applicationSupport() / "Tarnhouse" / "SuiteTelemetry"),
      memoryProbe_(std::move(memoryProbe)) {}

std::optional<fs::path> TarnSuiteTelemetryBus::statusFile(TarnSuiteApp app) const {
  for (const auto& entry : kStatusFiles) {
    if (entry.app == app) return baseDirectory_ / entry.name;
  }
  return std::nullopt;
}

fs::path TarnSuiteTelemetryBus::liveTileFile(TarnSuiteApp app) const {
  return baseDirectory_ / "LiveTiles" / (platform::text::lowercased(platform::rawValue(app)) + ".json");
}

template <class Record>
void TarnSuiteTelemetryBus::publish(TarnSuiteApp app, const Record& record, bool notifyPeers) {
  // The write comes before the notice, so a peer that reads on hearing it finds the new record if
  // the write succeeded.
  writeRecord(*statusFile(app), record);
  if (notifyPeers) postTelemetryUpdated();
}

template <class Record>
std::optional<Record> TarnSuiteTelemetryBus::read(TarnSuiteApp app, platform::Date now, double maxAgeSeconds) const {
  // A missing file, bytes that do not decode and a stale record all give none, so callers cannot
  // tell these cases apart.
  auto bytes = readRecordFile(*statusFile(app));
  if (!bytes) return std::nullopt;
  auto record = Record::decode(*bytes);
  if (!record || !record->isFresh(now, maxAgeSeconds)) return std::nullopt;
  return record;
}

void TarnSuiteTelemetryBus::publishRAMStatus(const TarnRAMLiveStatus& s, bool notify) {
  publish(TarnSuiteApp::tarnRAM, s, notify);
}
void TarnSuiteTelemetryBus::publishPulseStatus(const TarnPulseLiveStatus& s) {
  publish(TarnSuiteApp::tarnPulse, s, false);
}
void TarnSuiteTelemetryBus::publishKillStatus(const TarnKillLiveStatus& s) {
  publish(TarnSuiteApp::tarnKill, s, false);
}
void TarnSuiteTelemetryBus::publishMixerStatus(const TarnMixerLiveStatus& s, bool notify) {
  publish(TarnSuiteApp::tarnMixer, s, notify);
}
void TarnSuiteTelemetryBus::publishMusicStatus(const TarnMusicLiveStatus& s, bool notify) {
  publish(TarnSuiteApp::tarnMusic, s, notify);
}
void TarnSuiteTelemetryBus::publishFocusStatus(const TarnFocusLiveStatus& s, bool notify) {
  publish(TarnSuiteApp::tarnFocus, s, notify);
}
void TarnSuiteTelemetryBus::publishTaskStatus(const TarnTaskLiveStatus& s, bool notify) {
  publish(TarnSuiteApp::tarnTask, s, notify);
}

// Record type and app must stay paired as in the matching publish method, because the template
// decodes the app's file as the type given here.
std::optional<TarnRAMLiveStatus> TarnSuiteTelemetryBus::readRAMStatus(platform::Date now, double age) const {
  return read<TarnRAMLiveStatus>(TarnSuiteApp::tarnRAM, now, age);
}
std::optional<TarnPulseLiveStatus> TarnSuiteTelemetryBus::readPulseStatus(platform::Date now, double age) const {
  return read<TarnPulseLiveStatus>(TarnSuiteApp::tarnPulse, now, age);
}
std::optional<TarnKillLiveStatus> TarnSuiteTelemetryBus::readKillStatus(platform::Date now, double age) const {
  return read<TarnKillLiveStatus>(TarnSuiteApp::tarnKill, now, age);
}
std::optional<TarnMixerLiveStatus> TarnSuiteTelemetryBus::readMixerStatus(platform::Date now, double age) const {
  return read<TarnMixerLiveStatus>(TarnSuiteApp::tarnMixer, now, age);
}
std::optional<TarnMusicLiveStatus> TarnSuiteTelemetryBus::readMusicStatus(platform::Date now, double age) const {
  return read<TarnMusicLiveStatus>(TarnSuiteApp::tarnMusic, now, age);
}
std::optional<TarnFocusLiveStatus> TarnSuiteTelemetryBus::readFocusStatus(platform::Date now, double age) const {
  return read<TarnFocusLiveStatus>(TarnSuiteApp::tarnFocus, now, age);
}
std::optional<TarnTaskLiveStatus> TarnSuiteTelemetryBus::readTaskStatus(platform::Date now, double age) const {
  return read<TarnTaskLiveStatus>(TarnSuiteApp::tarnTask, now, age);
}

void TarnSuiteTelemetryBus::clearStatus(TarnSuiteApp app) {
  if (auto file = statusFile(app)) {
    // The error_code overload keeps a missing file or a refused delete from throwing; the code is
    // not looked at.
    std::error_code ec;
    fs::remove(*file, ec);
  }
}

void TarnSuiteTelemetryBus::publishLiveTile(const TarnLiveActivityTile& tile, bool notifyPeers) {
  // The write must stand left of &&: with the operands swapped, notifyPeers = false would skip it.
  if (writeRecord(liveTileFile(tile.app), tile) && notifyPeers) postTelemetryUpdated();
}

void TarnSuiteTelemetryBus::clearLiveTile(TarnSuiteApp app) {
  std::error_code ec;
  fs::remove(liveTileFile(app), ec);
}

std::vector<TarnLiveActivityTile> TarnSuiteTelemetryBus::readLiveTiles(platform::Date now, double maxAgeSeconds) const {
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(baseDirectory_ / "LiveTiles", ec);
  if (ec) return {};
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    // An error in mid-listing ends the loop but keeps the names found so far.
    if (ec) break;
    auto name = it->path().filename().string();
    if (name.starts_with('.')) continue;
    if (platform::text::lowercased(it->path().extension().string()) == ".json") names.push_back(std::move(name));
  }
  // Name order, so that tiles equal in priority and time come back the same way
  // on every call.
  std::ranges::sort(names);
  std::vector<TarnLiveActivityTile> tiles;
  for (const auto& name : names) {
    auto bytes = readRecordFile(baseDirectory_ / "LiveTiles" / name);
    if (!bytes) continue;
    auto tile = TarnLiveActivityTile::decode(*bytes);
    if (tile && tile->isFresh(now, maxAgeSeconds)) tiles.push_back(std::move(*tile));
  }
  sortInTileOrder(tiles);
  return tiles;
}

TarnVirtualMemorySummary TarnSuiteTelemetryBus::readVirtualMemorySummary(platform::Date now) const {
  const auto kernel = memoryProbe_.readKernelMemoryAndSwap();
  // A stale status counts as absent, so the image scan below then runs as it would with no file at
  // all.
  const auto status = readRAMStatus(now, memorySummaryMaxAgeSeconds);
  // The image scan only runs when the memory app has not said what it mounted.
  const auto sparseDisks = status ? TarnSparseDiskScan{} : memoryProbe_.detectMountedTarnRAMSparseDisks();
  return TarnVirtualMemorySummary::compose(kernel, status, sparseDisks);
}

void TarnSuiteTelemetryBus::postTelemetryUpdated() {
  platform::DistributedNotificationCenter::defaultCenter().post(telemetryUpdatedNotification);
}

// The lambda owns the handler. An empty std::function would throw std::bad_function_call when the
// notice arrives, so a callable one must be passed.
TarnSuiteTelemetryBus::ObserverToken TarnSuiteTelemetryBus::observeTelemetryUpdates(std::function<void()> handler) {
  return platform::DistributedNotificationCenter::defaultCenter().addObserver(
      telemetryUpdatedNotification, [handler = std::move(handler)](const platform::Notification&) { handler(); });
}

void TarnSuiteTelemetryBus::postFocusDockHoverTarget(const std::optional<std::string>& target) {
  // "none" is not one of the two names observeFocusDockHover() lets through, so it arrives there
  // as no value. The same happens to other texts, such as "left".
  platform::DistributedNotificationCenter::defaultCenter().post(focusDockHoverNotification, target.value_or("none"));
}

TarnSuiteTelemetryBus::ObserverToken TarnSuiteTelemetryBus::observeFocusDockHover(
    std::function<void(std::optional<std::string>)> handler) {
  return platform::DistributedNotificationCenter::defaultCenter().addObserver(
      focusDockHoverNotification, [handler = std::move(handler)](const platform::Notification& notification) {
        if (notification.object == "mini" || notification.object == "studio") {
          handler(notification.object);
        } else {
          handler(std::nullopt);
        }
      });
}

std::optional<std::string> TarnSuiteTelemetryBus::detectDockDropTarget(
    const TarnScreenRect& draggedFrame, const std::optional<TarnScreenRect>& miniTarget,
    const std::optional<TarnScreenRect>& studioTarget) {
  const Extent dragged = extentOf(draggedFrame);
  // A frame that qualifies for both zones, say centred in studio with 0.3 of its area over mini,
  // gives "mini".
  if (miniTarget && qualifies(dragged, extentOf(*miniTarget))) return "mini";
  if (studioTarget && qualifies(dragged, extentOf(*studioTarget))) return "studio";
  return std::nullopt;
}

bool TarnSuiteTelemetryBus::isPIDAlive(std::int32_t pid) { return isLiveProcess(pid); }

}  // namespace tarnkit
