// The credits views' lines with figures, as a reader of a right-to-left language
// sees them: every figure in the language's own digits, each group of figures
// whole and in its own order, and the groups in the order the line is read.
// The lines are laid out by the Unicode bidirectional algorithm (ICU's, with the
// line's direction taken from its first strong character, as a label does), and
// the visual result is checked. Left-to-right languages keep their lines as they
// were.
#include "TarnKit/UI/Credits/TarnAppBudgetSummaryBlock.hpp"
#include "TarnKit/UI/Credits/TarnCreditsBalanceText.hpp"
#include "TarnKit/UI/Credits/TarnCreditsUIFormatter.hpp"
#include "TarnKit/UI/Credits/TarnCreditsWalletPopover.hpp"

#include <gtest/gtest.h>

#include <unicode/ubidi.h>
#include <unicode/unistr.h>

#include <memory>
#include <string>

namespace tarnkit {
namespace {

using L = TarnLanguage;

// The line as laid out, left to right on the screen, without its direction marks.
icu::UnicodeString visual(const std::string& line) {
  const icu::UnicodeString logical = icu::UnicodeString::fromUTF8(line);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UBiDi, decltype(&ubidi_close)> bidi(ubidi_open(), &ubidi_close);
  ubidi_setPara(bidi.get(), logical.getBuffer(), logical.length(), UBIDI_DEFAULT_LTR, nullptr, &status);
  icu::UnicodeString shown;
  UChar* buffer = shown.getBuffer(logical.length() * 2 + 8);
  const int32_t length = ubidi_writeReordered(bidi.get(), buffer, shown.getCapacity(),
                                              UBIDI_DO_MIRRORING | UBIDI_REMOVE_BIDI_CONTROLS, &status);
  shown.releaseBuffer(U_SUCCESS(status) ? length : 0);
  EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
  return shown;
}

// Where a group of figures begins on the screen, from the left; -1 when it is
// not there whole and in its own order.
int32_t at(const icu::UnicodeString& shown, const char* figures) {
  return shown.indexOf(icu::UnicodeString::fromUTF8(figures));
}

bool hasLatinDigits(const std::string& line) { return line.find_first_of("0123456789") != std::string::npos; }

TEST(TarnCreditsFigures, ASpendingRowReadsFromTheRightInArabic) {
  const std::string line = TarnAppBudgetSummary::row(12.5, 50, std::nullopt, L::ar).valueText;
  EXPECT_FALSE(hasLatinDigits(line)) << line;
  const icu::UnicodeString shown = visual(line);
  const int32_t spent = at(shown, "١٢٫٥"), cap = at(shown, "٥٠"), percent = at(shown, "٢٥");
  ASSERT_GE(spent, 0);
  ASSERT_GE(cap, 0);
  ASSERT_GE(percent, 0);
  // Read from the right: what was spent, of the cap, the unit, then the share.
  EXPECT_GT(spent, cap);
  EXPECT_GT(cap, shown.indexOf(u"cr"));
  EXPECT_GT(shown.indexOf(u"cr"), percent);
}

TEST(TarnCreditsFigures, TheBalanceAndItsDollarsReadFromTheRightInArabic) {
  const TarnCreditAccountProfile profile{.availableMicros = 12'345'678, .creditUnitMicros = 1000};
  const std::string balance = TarnCreditsBalanceText::available(profile, L::ar);
  EXPECT_FALSE(hasLatinDigits(balance)) << balance;
  const icu::UnicodeString shownBalance = visual(balance);
  EXPECT_GT(at(shownBalance, "١٢٬٣٤٦"), shownBalance.indexOf(u"cr"));

  const std::string dollars = TarnCreditsBalanceText::usd(12'345'678, L::ar);
  EXPECT_FALSE(hasLatinDigits(dollars)) << dollars;
  const icu::UnicodeString shownDollars = visual(dollars);
  ASSERT_GE(at(shownDollars, "$١٢٫٣٥"), 0) << dollars;
  EXPECT_GT(shownDollars.indexOf(u"≈"), at(shownDollars, "$١٢٫٣٥"));
}

TEST(TarnCreditsFigures, TheHeldDotStaysNextToTheEmailInArabic) {
  const auto held = TarnCreditsWalletPopover::heldText({.heldMicros = 250'000, .creditUnitMicros = 1000}, L::ar);
  ASSERT_TRUE(held);
  EXPECT_FALSE(hasLatinDigits(*held)) << *held;
  // The e-mail stands to the right of this line: the dot must be its right end,
  // the amount its left end.
  icu::UnicodeString shown = visual(*held);
  shown.trim();
  EXPECT_EQ(shown.charAt(shown.length() - 1), u'\u00B7');
  EXPECT_EQ(at(shown, "٢٥٠"), 0);
}

TEST(TarnCreditsFigures, LeftToRightLanguagesKeepTheirLines) {
  const TarnCreditAccountProfile profile{.availableMicros = 12'345'678, .creditUnitMicros = 1000};
  EXPECT_EQ(TarnCreditsBalanceText::available(profile, L::de), "12.346 cr");
  EXPECT_EQ(TarnCreditsBalanceText::usd(12'345'678, L::de), "\u2248 $12.35");
  EXPECT_EQ(TarnCreditsBalanceText::usd(-5, L::tr), "\u2248 $0.00");
  EXPECT_EQ(TarnAppBudgetSummary::row(12.5, 50, std::nullopt, L::tr).valueText, "12,5 / 50 kr (25%)");
  EXPECT_EQ(TarnCreditsUIFormatter::localFigures("25%", L::en), "25%");
}

TEST(TarnCreditsFigures, LocalFiguresFollowTheLanguagesNumberingSystem) {
  EXPECT_EQ(TarnCreditsUIFormatter::localFigures("12.35", L::ar), "١٢٫٣٥");
  EXPECT_EQ(TarnCreditsUIFormatter::localFigures("$0.50", L::fa), "$۰٫۵۰");
  EXPECT_EQ(TarnCreditsUIFormatter::localFigures("(7)", L::he), "(7)");
}

}  // namespace
}  // namespace tarnkit
