// The AI settings card's own-key and provider section: a collapsible card with
// the three provider tiles (credits gateway, own OpenAI-compatible key, local
// Ollama) and, under them, the key block for the own key or the credits hint.
// The key field is masked; the typed key goes only to the card's save action.
// The card redraws it with `update`. Main thread.
#pragma once

#include "TarnKit/Cloud/TarnAIProvider.hpp"

#include <QWidget>

#include <array>

class QLabel;

namespace tarnkit {

class TarnAIDisclosureCard;
class TarnAIUnifiedSettingsCard;
class TarnButton;
class TarnShapeButton;
class TarnSymbolView;
class TarnWrappingPlaceholderField;

class TarnAIOwnKeySection : public QWidget {
 public:
  explicit TarnAIOwnKeySection(TarnAIUnifiedSettingsCard& card, QWidget* parent = nullptr);
  void update();

 private:
  struct Tile {
    TarnAIProvider provider;
    TarnShapeButton* button;
    QLabel* icon;
    TarnSymbolView* check;
    QLabel* title;
    QLabel* subtitle;
  };
  QWidget* makeKeyBlock();
  QWidget* makeCreditsHint();
  void updateTiles();
  void updateKeyBlock();
  void updateCreditsHint();

  TarnAIUnifiedSettingsCard& card_;
  TarnAIDisclosureCard* frame_;
  QLabel* intro_;
  TarnButton* connect_ = nullptr;
  std::array<Tile, 3> tiles_{};
  QWidget* divider_;
  QWidget* keyBlock_;
  QLabel* keyHeader_;
  QWidget* savedLabel_;
  QLabel* savedText_;
  TarnWrappingPlaceholderField* keyField_;
  TarnButton* save_;
  TarnButton* clear_ = nullptr;
  QLabel* feedback_;
  QWidget* creditsHint_;
  QLabel* hintIcon_;
  QLabel* hintText_;
};

}  // namespace tarnkit
