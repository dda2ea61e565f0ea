// The two ready-made language controls of the suite's apps:
//
// - TarnLanguagePicker: a pop-up menu, optionally titled;
// - TarnLanguageMenuButton: a small pill with a globe and the language's short
//   code ("EN", "PT-PT", "ZH-TW") that opens a menu with a check mark.
//
// Both offer "System Language (<native name>)" first, a divider, then the 37
// languages by English name. Choosing stores the preference through TarnLanguage
// and then reports the language to the owner through `onSelect`; the controls
// never change the `language` they show, the owner passes it back in. Whether the
// preference follows the system is read when a control is created and each time
// it is shown. The choices, entries and state are plain code below, which the
// widgets only show. Main thread.
#pragma once

#include "TarnKit/Design/TarnButton.hpp"
#include "TarnKit/Localization/TarnLanguage.hpp"

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QMenu;

namespace tarnkit {

// Whether the stored preference follows the system, as a control last saw it.
class TarnLanguagePickerState {
 public:
  TarnLanguagePickerState();

  bool isFollowingSystem() const { return isFollowingSystem_; }
  // Assigns and publishes only when the value changes.
  void setFollowingSystem(bool value);
  // Re-reads the stored preference.
  void syncFromDefaults();

  std::function<void(bool)> onChange;

 private:
  bool isFollowingSystem_;
};

struct TarnLanguageMenuEntry {
  enum class Kind { system, divider, language };
  Kind kind;
  std::optional<TarnLanguage> language{};  // for language entries
  std::string text{};
  bool checked = false;  // where the menu button shows its check mark
};

// "System Language (Türkçe)" in `language`, naming the system-resolved language.
std::string tarnSystemLanguageEntryText(TarnLanguage language);
// The entries in order: system, divider, the languages sorted by English name.
std::vector<TarnLanguageMenuEntry> tarnLanguageMenuEntries(TarnLanguage language, bool isFollowingSystem);

using TarnLanguageSelectHandler = std::function<void(TarnLanguage)>;
// Follows the system (stores "system") and reports the system-resolved language,
// while an owner's setCurrent in `onSelect` is kept from overwriting "system".
void tarnChooseSystemLanguage(TarnLanguagePickerState& state, const TarnLanguageSelectHandler& onSelect);
// Stores `language` and reports it.
void tarnChooseLanguage(TarnLanguagePickerState& state, TarnLanguage language,
                        const TarnLanguageSelectHandler& onSelect);

class TarnLanguagePicker : public QWidget {
 public:
  struct Options {
    std::optional<std::string> title{};  // absent: "Language" in `language`
    TarnLanguage language = TarnLanguage::en;
    bool showTitle = true;
    TarnLanguageSelectHandler onSelect{};
  };
  explicit TarnLanguagePicker(Options options, QWidget* parent = nullptr);

  // The owner's language, after it took a choice.
  void setLanguage(TarnLanguage language);
  TarnLanguage language() const { return options_.language; }
  const TarnLanguagePickerState& state() const { return state_; }
  QComboBox* comboBox() const { return combo_; }
  QLabel* titleLabel() const { return title_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void rebuild();
  void showSelection();
  void activated(int index);

  Options options_;
  TarnLanguagePickerState state_;
  QLabel* title_;
  QComboBox* combo_;
};

class TarnLanguageMenuButton : public TarnButton {
 public:
  TarnLanguageMenuButton(TarnLanguage language, TarnLanguageSelectHandler onSelect, QWidget* parent = nullptr);

  void setLanguage(TarnLanguage language);
  TarnLanguage language() const { return language_; }
  const TarnLanguagePickerState& state() const { return state_; }
  // The menu while it is open (or last opened), for the owner's tests.
  QMenu* menu() const { return menu_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void openMenu();

  TarnLanguage language_;
  TarnLanguageSelectHandler onSelect_;
  TarnLanguagePickerState state_;
  QMenu* menu_ = nullptr;
};

}  // namespace tarnkit
