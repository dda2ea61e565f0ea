// The rounded glass container of the kit's sheets and settings: its content,
// padded on all edges, over a `surface1` rounded rectangle with a hairline
// `borderSubtle` border. The card owns the content widget.
#pragma once

#include <QWidget>

namespace tarnkit {

class TarnGlassCard : public QWidget {
 public:
  struct Options {
    qreal padding = 16;
    qreal cornerRadius = 14;
  };
  TarnGlassCard(Options options, QWidget* content, QWidget* parent = nullptr);

  QWidget* content() const { return content_; }
  const Options& options() const { return options_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Options options_;
  QWidget* content_;
};

}  // namespace tarnkit
