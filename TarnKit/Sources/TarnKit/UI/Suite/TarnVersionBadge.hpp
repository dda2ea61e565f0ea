// The small passive capsule with an app's version: "v2.4.1", or with the build
// "v2.4.1 (318)". The same text in every language. The version-and-logs sheet
// shows it in its summary card; the version badge button uses it as its face.
// Main thread.
#pragma once

#include "TarnKit/UI/Suite/TarnSuiteViewParts.hpp"
#include "TarnKit/Utilities/TarnAppVersion.hpp"

#include <string>

namespace tarnkit {

// "v" + short version, then " (" + build + ")" when asked; the strings as they are.
std::string tarnVersionBadgeText(const TarnAppVersion& version, bool showBuild);

class TarnVersionBadge : public TarnSuiteCapsuleLabel {
  Q_OBJECT
 public:
  TarnVersionBadge(TarnAppVersion version, bool showBuild, QWidget* parent = nullptr);
  const TarnAppVersion& version() const { return version_; }
  bool showBuild() const { return showBuild_; }

 private:
  TarnAppVersion version_;
  bool showBuild_;
};

}  // namespace tarnkit
