// The 76 apps of the suite that have an emblem. An identity is the key by which
// the emblem renderer picks a drawing, by which the brand mark shows the running
// app's emblem and by which the feedback form and the status views turn a
// free-form app name (a bundle identifier, a process or display name) into an
// emblem. The declaration order groups the cases by emblem family: 0 to 26 are
// the productivity drawings, 27 to 42 the media ones, 43 to 75 the system and
// network ones. Values are immutable; every function may be called from any thread.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace tarnkit {

class TarnAppIdentity {
 public:
  enum Case : std::uint8_t {
    tarnDesk,
    quillMesa,
    morVex,
    bramLet,
    zinnOar,
    kestRune,
    tarnLaunch,
    tarnClip,
    tarnPad,
    tarnNotePlus,
    tarnFind,
    zivuZove,
    tarnStage,
    tarnTab,
    tarnPop,
    tarnNotch,
    tarnFocus,
    tarnTask,
    tarnWake,
    tarnTweak,
    tarnTools,
    tarnUpdate,
    tarnZip,
    tarnMind,
    tarnMail,
    tarnSheet,
    tarnFinder,
    tarnView,
    tarnShot,
    tarnCam,
    tarnStudio,
    tarnCut,
    tarnPlay,
    tarnConvert,
    tarnPDF,
    tarnRead,
    tarnMixer,
    tarnMusic,
    tarnVoice,
    tarnWave,
    tarnCanvas,
    tarnDesign,
    tarnPhoto,
    tarnClean,
    tarnRAM,
    tarnPulse,
    tarnKill,
    tarnVolt,
    tarnDisplay,
    tarnInput,
    tarnAgentBrowser,
    tarnRemote,
    tarnLink,
    tarnBeam,
    tarnNet,
    tarnDNS,
    tarnProxy,
    tarnTor,
    tarnDownloader,
    tarnTorrent,
    tarnMan,
    tarnTerm,
    tarnDB,
    tarnServe,
    tarnPass,
    tarnContainer,
    tarnDisk,
    tarnGit,
    tarnWall,
    tarnVM,
    tarnPhone,
    tarnRescue,
    tarnSMART,
    tarnVPN,
    tarnBackup,
    tarnShield,
  };
  static constexpr std::size_t count = 76;
  // A second name for the agent browser.
  static constexpr Case tarnBrowser = tarnAgentBrowser;

  constexpr TarnAppIdentity(Case value) : case_(value) {}
  constexpr operator Case() const { return case_; }  // usable in switch and ==
  // The position in declaration order, 0 to 75.
  constexpr std::size_t index() const { return case_; }

  // The case name in lower case: "tarndesk", "tarnagentbrowser".
  std::string_view rawValue() const;
  std::string_view id() const { return rawValue(); }

  // Every case in declaration order, tarnDesk first and tarnShield last.
  static const std::array<TarnAppIdentity, count>& allCases();
  // The case whose raw value is exactly `raw` (case-sensitive, untrimmed).
  static std::optional<TarnAppIdentity> fromRawValue(std::string_view raw);

  // Forgiving lookup of a bundle identifier or an app, process or display name:
  // the last non-empty piece between full stops, lower-cased, with everything
  // but letters, marks and digits dropped, then a few old names, then the raw
  // values. "x.y.TarnDesk", "Tarn Desk" and "TARN_DESK" all give tarnDesk.
  static std::optional<TarnAppIdentity> resolve(std::string_view name);

  // The running app: the first that resolves of the main bundle's identifier,
  // its display name, its bundle name and the process name. Read afresh on
  // every call.
  static std::optional<TarnAppIdentity> current();

  // JSON: the raw value as one string. Reading accepts exactly a raw value
  // (no aliases, no normalising) and throws platform::JsonDecodeError otherwise.
  nlohmann::json toJSON() const;
  static TarnAppIdentity fromJSON(const nlohmann::json& json);

 private:
  Case case_;
};

}  // namespace tarnkit

template <>
struct std::hash<tarnkit::TarnAppIdentity> {
  std::size_t operator()(tarnkit::TarnAppIdentity identity) const noexcept {
    return std::hash<std::string_view>{}(identity.rawValue());
  }
};
