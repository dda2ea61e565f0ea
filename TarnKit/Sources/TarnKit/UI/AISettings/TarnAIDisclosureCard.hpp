// The collapsible frame of three AI settings sections: a glass card whose header
// row (a chevron and the title) opens and closes it, and whose content shows
// only while it is open. The owner keeps the open flag and redraws the frame
// with `update`. Main thread.
#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QVBoxLayout;

namespace tarnkit {

class TarnShapeButton;

class TarnAIDisclosureCard : public QWidget {
 public:
  // Takes ownership of `content`; `onToggle` runs when the header is pressed.
  TarnAIDisclosureCard(QWidget* content, std::function<void()> onToggle, QWidget* parent = nullptr);

  void update(const QString& title, bool isExpanded);
  bool isExpanded() const { return expanded_; }
  TarnShapeButton* header() const { return header_; }
  QWidget* content() const { return content_; }

 private:
  QWidget* content_;
  QVBoxLayout* column_;
  TarnShapeButton* header_;
  QLabel* chevron_;
  QLabel* title_;
  bool expanded_ = false;
};

}  // namespace tarnkit
