/*
 * Checks the feedback button's texts, its two looks and the request it sends when pressed. The
 * fixture replaces the page opener with one that appends to `opened`, so a click can be examined
 * without a browser starting. One test then passes the recorded request to the feedback service to
 * see the address it yields. The last one lays the compact button out in rows of different widths.
 */
#include "TarnKit/Design/TarnFeedbackButton.hpp"

#include "TarnKit/Design/TarnGlassTokens.hpp"
#include "TestSupport/TestEnvironment.hpp"

#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QTest>

#include <vector>

namespace tarnkit {
namespace {

class TarnFeedbackButtonTest : public ::testing::Test {
 protected:
  testsupport::IsolatedHome home;
  std::vector<TarnFeedbackPageRequest> opened;
  // Captures the fixture, so a button given this opener must not be clicked after the fixture is
  // gone.
  TarnFeedbackPageOpener open = [this](const TarnFeedbackPageRequest& request) { opened.push_back(request); };

  // Builds the same request each time for equal arguments, which lets a test compare a recorded
  // request with a freshly made one. Without `baseURL` the choice of site is left to the service.
  TarnFeedbackPageRequest request(TarnLanguage language, std::optional<std::string> baseURL = std::nullopt) {
    return {.appName = "Photo Sorter",
            .version = {"1.4.2", "57"},
            .kind = TarnFeedbackKind::bug,
            .language = language,
            .baseURL = std::move(baseURL)};
  }
};

TEST_F(TarnFeedbackButtonTest, TurkishTextsAndWhatEachLookAnnounces) {
  TarnFeedbackButton pill(request(TarnLanguage::tr), TarnFeedbackButtonStyle::labeledPill, open);
  EXPECT_EQ(pill.label().title, "Geri Bildirim & Fikir Gönder");
  EXPECT_EQ(pill.toolTip(), "Sizi dinliyoruz — Hata bildir veya fikir paylaş");
  EXPECT_EQ(pill.accessibleName(), "Geri Bildirim & Fikir Gönder");
  EXPECT_EQ(pill.label().symbolName, tarnFeedbackButtonSymbol);

  TarnFeedbackButton compact(request(TarnLanguage::en), TarnFeedbackButtonStyle::compactIcon, open);
  // The compact look shows no title, so its accessible name has to come from the tooltip; the pill
  // uses its visible title instead.
  EXPECT_TRUE(compact.label().title.isEmpty());
  EXPECT_EQ(compact.toolTip(), "Listening to you — Report a bug or share an idea");
  EXPECT_EQ(compact.accessibleName(), compact.toolTip());
  EXPECT_EQ(compact.currentLook().foreground, TarnGlassTokens::textSecondary());
  EXPECT_EQ(compact.currentLook().background.shape, TarnShape::capsule);
}

TEST_F(TarnFeedbackButtonTest, OtherLanguagesFallBackToTheEnglishText) {
  // No German pack entry for these texts: the English text stands.
  EXPECT_EQ(tarnFeedbackButtonTitle(TarnLanguage::ja), "Send Feedback & Ideas");
}

TEST_F(TarnFeedbackButtonTest, PressingEitherLookOpensThePageWithItsOwnFields) {
  for (auto style : {TarnFeedbackButtonStyle::compactIcon, TarnFeedbackButtonStyle::labeledPill}) {
    for (std::optional<std::string> base :
         {std::optional<std::string>{}, std::optional<std::string>{"http://127.0.0.1:9"}}) {
      // The list is shared by the four combinations of style and site, so it is emptied to keep
      // the count at one per click.
      opened.clear();
      TarnFeedbackButton button(request(TarnLanguage::tr, base), style, open);
      button.show();
      QTest::mouseClick(&button, Qt::LeftButton);
      ASSERT_EQ(opened.size(), 1u);
      EXPECT_EQ(opened[0], request(TarnLanguage::tr, base));
      // What the service makes of it: the Turkish page of the chosen site.
      std::optional<std::string_view> site;
      // `site` is a view into the recorded string, so `opened` must stay unchanged until the
      // address has been built.
      if (opened[0].baseURL) site = *opened[0].baseURL;
      const auto address = TarnFeedbackService::webFeedbackURL(opened[0].appName, opened[0].version, opened[0].kind,
                                                               opened[0].language, site);
      ASSERT_TRUE(address);
      EXPECT_NE(address->find("/tr/geri-bildirim?type=bug"), std::string::npos) << *address;
      if (base) {
        // The chosen site must come at the very start of the address, not merely somewhere in it.
        EXPECT_EQ(address->rfind(*base, 0), 0u) << *address;
      }
    }
  }
}

TEST_F(TarnFeedbackButtonTest, CompactIconKeepsItsSizeInAStretchingRow) {
  QWidget row;
  auto* layout = new QHBoxLayout(&row);
  // Adding the button to the layout makes `row` its parent, and `row` deletes it.
  auto* button = new TarnFeedbackButton(request(TarnLanguage::en), TarnFeedbackButtonStyle::compactIcon, open);
  layout->addWidget(button);
  // 600 tempts the layout to stretch the button and 10 to squeeze it; both times it must keep its
  // size hint.
  for (int width : {600, 10}) {
    row.resize(width, 120);
    row.show();
    QApplication::processEvents();
    EXPECT_EQ(button->size(), button->sizeHint()) << width;
  }
}

}  // namespace
}  // namespace tarnkit
