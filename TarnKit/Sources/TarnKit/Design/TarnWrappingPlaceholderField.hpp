// A one-line text field whose placeholder is never cut: where the field is too
// narrow for the placeholder on one line, the empty field grows and shows it
// wrapped, from its leading edge; once the user types, it is a plain line
// again. Qt draws a placeholder on one line, ending in an ellipsis; while the
// placeholder wraps, Qt's is made invisible and the field draws its own. The
// sign-in block's connection-code field and the AI settings card's key field
// use it. Main thread.
#pragma once

#include <QLineEdit>

namespace tarnkit {

class TarnWrappingPlaceholderField : public QLineEdit {
  Q_OBJECT

 public:
  explicit TarnWrappingPlaceholderField(QWidget* parent = nullptr);

  // Sets the placeholder (unchanged text leaves the field alone).
  void setPlaceholder(const QString& placeholder);

  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  int placeholderRoom(int width) const;
  bool wrapsAt(int width) const;
  void followWidth();

  bool wraps_ = false;
};

}  // namespace tarnkit
