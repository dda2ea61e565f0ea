/*
 * Converts the memory app's status, with the offload progress nested in it, between records and
 * JSON text, and derives a few disk totals from its fields. A status is read by first converting
 * the nested progress, if there is one, and then the required keys; writing goes the other way and
 * embeds the progress as JSON that is already encoded. Bounds are applied only by the progress
 * record's make, so decoded values can lie outside them. Each key is spelled once for reading and
 * once for writing, and the two must match.
 */
#include "TarnKit/System/TarnRAMLiveStatus.hpp"

#include "TarnKit/System/TarnLiveRecord.hpp"

#include <algorithm>

namespace tarnkit {

using platform::Json;
using platform::JsonReader;

// Works on its own copy and returns it, so the caller's record is unchanged. Fields with
// totalSteps 0 and fractionCompleted 1.7 come back as 1 and 1.0. stepIndex is not bounded, so it
// can still be greater than totalSteps.
TarnRAMOffloadLiveProgress TarnRAMOffloadLiveProgress::make(TarnRAMOffloadLiveProgress fields) {
  fields.totalSteps = std::max<std::int64_t>(fields.totalSteps, 1);
  fields.fractionCompleted = clampedUnit(fields.fractionCompleted);
  return fields;
}

// Does not go through make: a document with totalSteps 0 yields a record with 0, so code that
// divides by it must check first or pass the record through make.
TarnRAMOffloadLiveProgress TarnRAMOffloadLiveProgress::fromJSON(const Json& json) {
  JsonReader r(json);
  return TarnRAMOffloadLiveProgress{
      .timestamp = r.required<platform::Date>("timestamp"),
      .isRunning = r.required<bool>("isRunning"),
      .isCompletedSummary = r.required<bool>("isCompletedSummary"),
      .stepIndex = r.required<std::int64_t>("stepIndex"),
      .totalSteps = r.required<std::int64_t>("totalSteps"),
      .fractionCompleted = r.required<double>("fractionCompleted"),
      .phaseTitleEN = r.required<std::string>("phaseTitleEN"),
      .phaseTitleTR = r.required<std::string>("phaseTitleTR"),
      .detailEN = r.required<std::string>("detailEN"),
      .detailTR = r.required<std::string>("detailTR"),
      .allocatedBytes = r.required<std::int64_t>("allocatedBytes"),
      .targetBytes = r.required<std::int64_t>("targetBytes"),
      .frozenAppNames = r.required<std::vector<std::string>>("frozenAppNames"),
      .livePressure = r.required<std::string>("livePressure"),
  };
}

// The result must stay one complete JSON object, because TarnRAMLiveStatus::encoded places it
// unchanged as the value of a key.
std::string TarnRAMOffloadLiveProgress::encoded() const {
  return TarnJsonObjectWriter()
      .add("timestamp", timestamp)
      .add("isRunning", isRunning)
      .add("isCompletedSummary", isCompletedSummary)
      .add("stepIndex", stepIndex)
      .add("totalSteps", totalSteps)
      .add("fractionCompleted", fractionCompleted)
      .add("phaseTitleEN", phaseTitleEN)
      .add("phaseTitleTR", phaseTitleTR)
      .add("detailEN", detailEN)
      .add("detailTR", detailTR)
      .add("allocatedBytes", allocatedBytes)
      .add("targetBytes", targetBytes)
      .add("frozenAppNames", frozenAppNames)
      .add("livePressure", livePressure)
      .finish();
}

// Looks at the three counts only; names and byte sizes play no part. A status with one RAM disk
// and no pools or sparse disks gives true, although both totals below leave RAM disks out.
bool TarnRAMLiveStatus::hasVirtualDiskExpansion() const {
  return activeDiskPoolCount > 0 || mountedSparseDiskCount > 0 || mountedRAMDiskCount > 0;
}

// Adds pools and sparse disks but not ramDiskTotalBytes. Pools of 100 GB and sparse disks of 50 GB
// give 150 GB, whatever RAM disks are mounted.
std::int64_t TarnRAMLiveStatus::totalVirtualPoolCapacityBytes() const {
  return saturatingAdd(diskPoolVirtualBytes, sparseDiskVirtualBytes);
}

// The counterpart of the capacity above, taken from the bytes really occupied on disk: pools using
// 12 GB and sparse disks using 3 GB give 15 GB.
std::int64_t TarnRAMLiveStatus::totalVirtualDiskActualBytes() const {
  return saturatingAdd(diskPoolActualDiskBytes, sparseDiskActualBytes);
}

// Judges by the status's own timestamp and sender; the separate timestamp inside offloadProgress
// is not looked at.
bool TarnRAMLiveStatus::isFresh(platform::Date now, double maxAgeSeconds) const {
  return isLiveRecordFresh(timestamp, senderPID, now, maxAgeSeconds);
}

TarnRAMLiveStatus TarnRAMLiveStatus::fromJSON(const Json& json) {
  JsonReader r(json);
  // Stays empty when the document has no such key, which is how a status without an offload run is
  // read.
  std::optional<TarnRAMOffloadLiveProgress> progress;
  // A malformed progress rejects the whole status rather than reading as absent.
  if (const Json* p = r.find("offloadProgress")) progress = TarnRAMOffloadLiveProgress::fromJSON(*p);
  // The braces evaluate their values in the order written, and members must be named in the order
  // of their declaration, so a new field goes in the same position here as in the struct.
  return TarnRAMLiveStatus{
      .timestamp = r.required<platform::Date>("timestamp"),
      .senderPID = r.required<std::int32_t>("senderPID"),
      .physicalTotalBytes = r.required<std::int64_t>("physicalTotalBytes"),
      .physicalUsedBytes = r.required<std::int64_t>("physicalUsedBytes"),
      .compressedBytes = r.required<std::int64_t>("compressedBytes"),
      .usedPercent = r.required<double>("usedPercent"),
      .swapTotalBytes = r.required<std::int64_t>("swapTotalBytes"),
      .swapUsedBytes = r.required<std::int64_t>("swapUsedBytes"),
      .swapFileCount = r.required<std::int64_t>("swapFileCount"),
      .swapEncrypted = r.required<bool>("swapEncrypted"),
      .pressureLevel = r.required<std::string>("pressureLevel"),
      .healthScore = r.required<std::int64_t>("healthScore"),
      .activeDiskPoolCount = r.required<std::int64_t>("activeDiskPoolCount"),
      .diskPoolVirtualBytes = r.required<std::int64_t>("diskPoolVirtualBytes"),
      .diskPoolActualDiskBytes = r.required<std::int64_t>("diskPoolActualDiskBytes"),
      .diskPoolNames = r.required<std::vector<std::string>>("diskPoolNames"),
      .mountedSparseDiskCount = r.required<std::int64_t>("mountedSparseDiskCount"),
      .sparseDiskVirtualBytes = r.required<std::int64_t>("sparseDiskVirtualBytes"),
      .sparseDiskActualBytes = r.required<std::int64_t>("sparseDiskActualBytes"),
      .sparseDiskNames = r.required<std::vector<std::string>>("sparseDiskNames"),
      .mountedRAMDiskCount = r.required<std::int64_t>("mountedRAMDiskCount"),
      .ramDiskTotalBytes = r.required<std::int64_t>("ramDiskTotalBytes"),
      .ramDiskNames = r.required<std::vector<std::string>>("ramDiskNames"),
      .frozenAppCount = r.required<std::int64_t>("frozenAppCount"),
      .frozenPIDs = r.required<std::vector<std::int32_t>>("frozenPIDs"),
      .reclaimedFromFrozenBytes = r.required<std::int64_t>("reclaimedFromFrozenBytes"),
      .offloadProgress = std::move(progress),
  };
}

// The writer is a named variable, not one chain as in the progress record, because the last key is
// added only under a condition.
std::string TarnRAMLiveStatus::encoded() const {
  TarnJsonObjectWriter w;
  w.add("timestamp", timestamp)
      .add("senderPID", senderPID)
      .add("physicalTotalBytes", physicalTotalBytes)
      .add("physicalUsedBytes", physicalUsedBytes)
      .add("compressedBytes", compressedBytes)
      .add("usedPercent", usedPercent)
      .add("swapTotalBytes", swapTotalBytes)
      .add("swapUsedBytes", swapUsedBytes)
      .add("swapFileCount", swapFileCount)
      .add("swapEncrypted", swapEncrypted)
      .add("pressureLevel", pressureLevel)
      .add("healthScore", healthScore)
      .add("activeDiskPoolCount", activeDiskPoolCount)
      .add("diskPoolVirtualBytes", diskPoolVirtualBytes)
      .add("diskPoolActualDiskBytes", diskPoolActualDiskBytes)
      .add("diskPoolNames", diskPoolNames)
      .add("mountedSparseDiskCount", mountedSparseDiskCount)
      .add("sparseDiskVirtualBytes", sparseDiskVirtualBytes)
      .add("sparseDiskActualBytes", sparseDiskActualBytes)
      .add("sparseDiskNames", sparseDiskNames)
      .add("mountedRAMDiskCount", mountedRAMDiskCount)
      .add("ramDiskTotalBytes", ramDiskTotalBytes)
      .add("ramDiskNames", ramDiskNames)
      .add("frozenAppCount", frozenAppCount)
      .add("frozenPIDs", frozenPIDs)
      .add("reclaimedFromFrozenBytes", reclaimedFromFrozenBytes);
  // The nested text is already JSON, so it goes through addEncoded and not through add, which
  // takes plain strings such as pressureLevel. Without a progress the key is left out entirely,
  // matching the lookup in fromJSON.
  if (offloadProgress) w.addEncoded("offloadProgress", offloadProgress->encoded());
  return w.finish();
}

std::optional<TarnRAMLiveStatus> TarnRAMLiveStatus::decode(std::string_view bytes) {
  return decodeLiveRecord<TarnRAMLiveStatus>(bytes);
}

}  // namespace tarnkit
