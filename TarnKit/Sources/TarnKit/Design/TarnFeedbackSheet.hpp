// The kit's in-app feedback form. A host app shows it in a window or sheet of its
// own; the user picks a topic, gives an e-mail address, an optional name, a short
// title, the details and up to five screenshots (pasted or chosen from disk) and
// sends them through TarnFeedbackService. After a successful send the form shows
// the receipt with the reference code; "Send Another Note" goes back.
//
// Everything the form knows lives in its TarnFeedbackSheetState; this widget lays
// it out and forwards button presses to it. The send runs on a worker thread of
// the form's own and reports back on the main thread; destroying the form stops
// and joins it. Main thread only.
#pragma once

#include "TarnKit/Design/TarnFeedbackSheetState.hpp"
#include "TarnKit/Design/TarnProductPalette.hpp"

#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QHBoxLayout;

namespace tarnkit {

class TarnButton;
class TarnShapeButton;

struct TarnFeedbackSheetOptions {
  std::string appName;
  TarnAppVersion version{};
  // The form's ground and the accent of its chips and send button.
  TarnProductPalette palette = TarnProductPalette::deepViolet;
  TarnLanguage language = TarnLanguage::en;
  std::optional<std::string> baseURL{};
  // The host's close action; without it the form has no close and no "Done" button.
  std::function<void()> onClose{};
};

class TarnFeedbackSheet : public QWidget {
 public:
  using FileChooser = std::function<std::vector<std::filesystem::path>(QWidget* parent)>;

  explicit TarnFeedbackSheet(TarnFeedbackSheetOptions options, QWidget* parent = nullptr);
  ~TarnFeedbackSheet() override;

  const TarnFeedbackSheetState& state() const { return state_; }
  // Shows a prepared state (the gallery's error and receipt pages).
  void setState(TarnFeedbackSheetState state);

  // Where the clipboard image and the chosen files come from: the system
  // clipboard and the open dialog, unless replaced (tests).
  void setPasteboardReader(TarnFeedbackSheetState::PasteboardReader reader);
  void setFileChooser(FileChooser chooser);

 private:
  QWidget* makeHeader();
  QWidget* makeComposer();
  QWidget* makeTopicCard();
  QWidget* makeFieldsCard();
  QWidget* makeScreenshotsCard();
  QWidget* makeErrorRow();
  QWidget* makeActionRow();
  QWidget* makeReceiptCard();
  QWidget* makeTile(const TarnFeedbackScreenshot& shot);

  void pasteFromClipboard();
  void pickScreenshotsFromDisk();
  void submitFeedback();
  void render();
  void renderReceipt();
  void renderTiles();
  void renderChips();
  void renderSendButton();

  std::string text(std::string_view en, std::string_view tr) const;

  TarnFeedbackSheetOptions options_;
  TarnFeedbackSheetState state_;
  TarnFeedbackSheetState::PasteboardReader pasteboardReader_;
  FileChooser fileChooser_;
  std::jthread sendTask_;

  struct Chip {
    TarnFeedbackKind kind;
    TarnShapeButton* button;
    QLabel* icon;
    QLabel* title;
  };
  std::vector<Chip> chips_;
  QLineEdit* email_ = nullptr;
  QLineEdit* senderName_ = nullptr;
  QLineEdit* subject_ = nullptr;
  QPlainTextEdit* message_ = nullptr;
  QLabel* statusHint_ = nullptr;
  QWidget* tileStrip_ = nullptr;
  QHBoxLayout* tiles_ = nullptr;
  QWidget* errorRow_ = nullptr;
  QLabel* errorText_ = nullptr;
  TarnButton* send_ = nullptr;
  QWidget* composer_ = nullptr;
  QWidget* receiptCard_ = nullptr;
  QLabel* receiptMessage_ = nullptr;
  QLabel* receiptReference_ = nullptr;
  QLabel* receiptAttachments_ = nullptr;
};

}  // namespace tarnkit
