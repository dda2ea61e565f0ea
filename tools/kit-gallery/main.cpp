// kit-gallery: shows every kit component and view, or renders them to PNG files.
//
//   kit-gallery [--language CODE] [--only TEXT] [--png DIR]
//
// --language  the interface language of the pages (default en; ar, fa, he run
//             right to left)
// --only      just the entries whose name contains TEXT; none: exit status 2
// --png DIR   render each entry offscreen into DIR/<name>.png and exit
#include "Gallery.hpp"

#include "Platform/Foundation/Bundle.hpp"
#include "TarnKit/Design/TarnViewLanguage.hpp"
#include "ZivuZoveBundleInfo.hpp"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPixmap>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <unistd.h>

namespace {

struct Options {
  tarnkit::TarnLanguage language = tarnkit::TarnLanguage::en;
  std::string only;
  std::optional<std::string> pngDir;
};

int usage(const char* message) {
  std::fprintf(stderr, "kit-gallery: %s\nusage: kit-gallery [--language CODE] [--only TEXT] [--png DIR]\n", message);
  return 2;
}

// Returns nullopt after printing the reason when the arguments are bad.
std::optional<Options> parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      usage("renders the kit's components and views");
      std::exit(0);
    }
    if (i + 1 >= argc) {
      usage(("missing value after " + arg).c_str());
      return std::nullopt;
    }
    const std::string value = argv[++i];
    if (arg == "--language") {
      auto language = tarnkit::TarnLanguage::match(value);
      if (!language) {
        usage(("unknown language " + value).c_str());
        return std::nullopt;
      }
      options.language = *language;
    } else if (arg == "--only") {
      options.only = value;
    } else if (arg == "--png") {
      options.pngDir = value;
    } else {
      usage(("unknown option " + arg).c_str());
      return std::nullopt;
    }
  }
  return options;
}

int renderPngs(const std::vector<kitgallery::GalleryEntry>& entries, const kitgallery::GalleryContext& context,
               const QString& dir) {
  if (!QDir().mkpath(dir)) {
    std::fprintf(stderr, "kit-gallery: cannot create %s\n", qPrintable(dir));
    return 1;
  }
  int failures = 0;
  for (const auto& entry : entries) {
    std::unique_ptr<QWidget> page = kitgallery::showPage(entry, context);
    const QString path = QDir(dir).filePath(QString::fromStdString(entry.name) + ".png");
    if (!kitgallery::pageImage(*page).save(path, "PNG")) {
      std::fprintf(stderr, "kit-gallery: cannot write %s\n", qPrintable(path));
      ++failures;
    }
  }
  std::printf("kit-gallery: %zu entries rendered to %s\n", entries.size() - failures, qPrintable(dir));
  return failures == 0 ? 0 : 1;
}

int showWindow(const std::vector<kitgallery::GalleryEntry>& entries, const kitgallery::GalleryContext& context) {
  QScrollArea window;
  window.setWindowTitle("Kit gallery");
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  for (const auto& entry : entries) {
    column->addWidget(new QLabel(QString::fromStdString(entry.name)));
    column->addWidget(kitgallery::makePage(entry, context).release());
  }
  column->addStretch();
  tarnkit::tarnLocaleEnvironment(*page, context.language);
  tarnkit::tarnContentLayoutDirection(*page, context.language);
  window.setWidget(page);
  window.setWidgetResizable(true);
  window.resize(900, 700);
  window.show();
  return QApplication::exec();
}

// The offscreen screen is 800 by 800 unless told otherwise; tall pages and open
// menus need more room to lay out as on a desktop.
std::filesystem::path writeOffscreenScreen() {
  std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("kit-gallery-screen-" + std::to_string(getpid()) + ".json");
  std::ofstream(path) << R"({"screens": [{"name": "gallery", "x": 0, "y": 0, "width": 1600, )"
                      << R"("height": 1600, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
  return path;
}

}  // namespace

int main(int argc, char** argv) {
  // The pages show the kit as the command's own app: its emblem, preferences and
  // language packs.
  platform::Bundle::setMain(zivuzove::bundleInfo());
  const std::optional<Options> options = parse(argc, argv);
  if (!options) return 2;
  // Only the names are read here; the pages are made once the application exists.
  std::vector<kitgallery::GalleryEntry> entries;
  for (auto& entry : kitgallery::galleryEntries()) {
    if (entry.name.find(options->only) != std::string::npos) entries.push_back(std::move(entry));
  }
  if (entries.empty()) return usage(("no entry's name contains '" + options->only + "' (--only)").c_str());
  std::filesystem::path screen;
  if (options->pngDir) {
    screen = writeOffscreenScreen();
    setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screen.string()).c_str(), /*overwrite=*/1);
  }
  QApplication app(argc, argv);
  if (!screen.empty()) std::filesystem::remove(screen);  // read at start-up

  const kitgallery::GalleryContext context{.language = options->language};
  if (options->pngDir) return renderPngs(entries, context, QString::fromStdString(*options->pngDir));
  return showWindow(entries, context);
}
