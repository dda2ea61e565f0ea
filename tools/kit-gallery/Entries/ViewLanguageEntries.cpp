// Gallery entry showing what the view language gives a page: the language's
// native name, a number and a date in its locale, laid out in its direction.
#include "Gallery.hpp"

#include "TarnKit/Design/TarnViewLanguage.hpp"

#include <QDate>
#include <QHBoxLayout>
#include <QLabel>

namespace {

std::unique_ptr<QWidget> makeLocaleSample(const kitgallery::GalleryContext& context) {
  auto page = std::make_unique<QWidget>();
  auto* row = new QHBoxLayout(page.get());
  const std::string_view name = context.language.nativeName();
  row->addWidget(new QLabel(QString::fromUtf8(name.data(), qsizetype(name.size()))));
  const QLocale locale = tarnkit::tarnQtLocale(context.language);
  row->addWidget(new QLabel(locale.toString(1234567.89, 'f', 2) + "   " +
                            locale.toString(QDate(2026, 3, 9), QLocale::LongFormat)));
  row->addStretch();
  page->resize(420, 40);
  return page;
}

const kitgallery::GalleryRegistration viewLanguageRegistration({
    {.name = "view-language", .make = makeLocaleSample},
});

}  // namespace
