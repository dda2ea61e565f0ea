/*
 * Turns a sensor status record into JSON text and back, picks the temperature to show first and
 * judges whether the record is still recent. fromJSON converts a document that is already parsed,
 * while decode and the freshness test leave their work to the shared live-record helpers. Reading
 * and writing spell the same keys separately, so a renamed or added key has to change in both
 * places.
 */
#include "TarnKit/System/TarnPulseLiveStatus.hpp"

#include "TarnKit/System/TarnLiveRecord.hpp"

namespace tarnkit {

using platform::Json;
using platform::JsonReader;

// Tests whether a reading is present, not its value, so a reading of 0 still wins over the next
// one. With no processor value, 48 for the system-on-chip and 61 for graphics, the result is 48;
// it is empty when all three are absent.
std::optional<double> TarnPulseLiveStatus::headlineTempCelsius() const {
  if (cpuTempCelsius) return cpuTempCelsius;
  if (socTempCelsius) return socTempCelsius;
  return gpuTempCelsius;
}

bool TarnPulseLiveStatus::isFresh(platform::Date now, double maxAgeSeconds) const {
  return isLiveRecordFresh(timestamp, senderPID, now, maxAgeSeconds);
}

// Sensor readings that a machine may lack are read as optional, so their absence does not reject
// the record.
TarnPulseLiveStatus TarnPulseLiveStatus::fromJSON(const Json& json) {
  JsonReader r(json);
  return TarnPulseLiveStatus{
      .timestamp = r.required<platform::Date>("timestamp"),
      .senderPID = r.required<std::int32_t>("senderPID"),
      .cpuTotalPercent = r.required<double>("cpuTotalPercent"),
      .gpuTotalPercent = r.required<double>("gpuTotalPercent"),
      .memoryUsedPercent = r.required<double>("memoryUsedPercent"),
      .swapUsedBytes = r.required<std::int64_t>("swapUsedBytes"),
      .cpuTempCelsius = r.optional<double>("cpuTempCelsius"),
      .gpuTempCelsius = r.optional<double>("gpuTempCelsius"),
      .socTempCelsius = r.optional<double>("socTempCelsius"),
      .fanMaxRPM = r.optional<std::int64_t>("fanMaxRPM"),
      .systemWatts = r.optional<double>("systemWatts"),
      .healthScore = r.required<std::int64_t>("healthScore"),
      .thermalState = r.required<std::string>("thermalState"),
      .nvmeHealthPercent = r.optional<std::int64_t>("nvmeHealthPercent"),
  };
}

std::string TarnPulseLiveStatus::encoded() const {
  return TarnJsonObjectWriter()
      .add("timestamp", timestamp)
      .add("senderPID", senderPID)
      .add("cpuTotalPercent", cpuTotalPercent)
      .add("gpuTotalPercent", gpuTotalPercent)
      .add("memoryUsedPercent", memoryUsedPercent)
      .add("swapUsedBytes", swapUsedBytes)
      .add("cpuTempCelsius", cpuTempCelsius)
      .add("gpuTempCelsius", gpuTempCelsius)
      .add("socTempCelsius", socTempCelsius)
      .add("fanMaxRPM", fanMaxRPM)
      .add("systemWatts", systemWatts)
      .add("healthScore", healthScore)
      .add("thermalState", thermalState)
      .add("nvmeHealthPercent", nvmeHealthPercent)
      .finish();
}

std::optional<TarnPulseLiveStatus> TarnPulseLiveStatus::decode(std::string_view bytes) {
  return decodeLiveRecord<TarnPulseLiveStatus>(bytes);
}

}  // namespace tarnkit
