/*
 * Builds a submenu description whose title and items are functions, so the active language is
 * asked for each time they run rather than once at creation. Both callbacks must be set, because
 * they are called without a check for empty.
 */
#include "TarnKit/Design/TarnMenuElement.hpp"

#include "TarnKit/Localization/TarnText.hpp"

namespace tarnkit {

namespace {
constexpr std::string_view checkMark = "\u2713 ";
}

TarnMenuElement TarnMenuElement::languageSubmenu(std::function<TarnLanguage()> current,
                                                 std::function<void(TarnLanguage)> onSelect) {
  auto title = [current] { return tarnText("Language", "Dil", std::nullopt, current()); };
  auto items = [current, onSelect] {
    const TarnLanguage active = current();
    const TarnLanguage system = TarnLanguage::systemResolved();
    // Language, resolved system language and follow flag are read once per list, so all its check
    // marks agree with each other.
    const bool following = TarnLanguage::isFollowingSystem();

    TarnMenuElementList list;
    std::string systemTitle = std::string(following ? checkMark : "") +
                              tarnText("System Language", "Sistem Dili", std::nullopt, active) + " (" +
                              std::string(system.nativeName()) + ")";
    // The finished text is captured, so a title keeps its check mark until the list is built
    // again.
    list.emplace_back(TarnMenuItem{
        .title = [systemTitle] { return systemTitle; },
        .action = [onSelect] { TarnLanguage::applyFollowSystem([&] { onSelect(TarnLanguage::systemResolved()); }); },
    });
    list.emplace_back(TarnMenuDivider{});
    for (const TarnLanguage language : TarnLanguage::sortedCases()) {
      // While the system is followed, the mark belongs to the system entry alone, even if `active`
      // is in the list.
      const bool checked = !following && language == active;
      std::string itemTitle = std::string(checked ? checkMark : "") + language.displayName();
      list.emplace_back(TarnMenuItem{
          .title = [itemTitle] { return itemTitle; },
          .action =
              [onSelect, language] {
                TarnLanguage::setCurrent(language);
                onSelect(language);
              },
      });
    }
    return list;
  };
  return TarnSubmenu{.title = title, .items = items};
}

}  // namespace tarnkit
