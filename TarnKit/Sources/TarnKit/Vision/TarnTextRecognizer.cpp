#include "TarnKit/Vision/TarnTextRecognizer.hpp"

#include "Platform/Runtime/Mutex.hpp"
#include "TarnKit/Localization/TarnLanguage.hpp"
#include "TarnKit/Vision/TarnVisionError.hpp"

#include <omp.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <memory>
#include <utility>

namespace tarnkit {

namespace {

namespace fs = std::filesystem;

// Interface language code → tesseract language data name.
constexpr std::pair<std::string_view, std::string_view> kTesseractLanguages[] = {
    {"ar", "ara"},          {"az", "aze"},    {"bg", "bul"},    {"ca", "cat"}, {"cs", "ces"}, {"da", "dan"},
    {"de", "deu"},          {"el", "ell"},    {"en", "eng"},    {"es", "spa"}, {"fa", "fas"}, {"fi", "fin"},
    {"fr", "fra"},          {"he", "heb"},    {"hi", "hin"},    {"hr", "hrv"}, {"hu", "hun"}, {"id", "ind"},
    {"it", "ita"},          {"ja", "jpn"},    {"ko", "kor"},    {"ms", "msa"}, {"nb", "nor"}, {"nl", "nld"},
    {"pl", "pol"},          {"pt-BR", "por"}, {"pt-PT", "por"}, {"ro", "ron"}, {"ru", "rus"}, {"sk", "slk"},
    {"sv", "swe"},          {"th", "tha"},    {"tr", "tur"},    {"uk", "ukr"}, {"vi", "vie"}, {"zh-Hans", "chi_sim"},
    {"zh-Hant", "chi_tra"},
};

constexpr std::string_view kDefaultLanguage = "eng";
constexpr std::size_t kIdleEngines = 2;

struct TessDeleter {
  void operator()(tesseract::TessBaseAPI* api) const {
    api->End();
    delete api;
  }
};
using Engine = std::unique_ptr<tesseract::TessBaseAPI, TessDeleter>;

// Loaded engines not in use, most recently returned last; each is keyed by its
// data folder, "+"-joined languages and recognition level.
class EnginePool {
 public:
  Engine take(const std::string& key) {
    platform::MutexLock lock(mutex_);
    for (auto it = idle_.rbegin(); it != idle_.rend(); ++it)
      if (it->first == key) {
        Engine engine = std::move(it->second);
        idle_.erase(std::next(it).base());
        return engine;
      }
    return nullptr;
  }

  void giveBack(std::string key, Engine engine) {
    platform::MutexLock lock(mutex_);
    idle_.emplace_back(std::move(key), std::move(engine));
    if (idle_.size() > kIdleEngines) idle_.pop_front();
  }

 private:
  // Guards the idle engines.
  platform::Mutex mutex_;
  std::deque<std::pair<std::string, Engine>> idle_ GUARDED_BY(mutex_);
};

// Never destroyed: tesseract keeps the dictionaries its engines share in a static
// cache of its own, which exit may destroy before this pool; an engine ended after
// it would hand its dictionaries back to a cache that no longer exists.
EnginePool& enginePool() {
  static EnginePool& pool = *new EnginePool;
  return pool;
}

std::string joinedLanguages(const std::vector<std::string>& tags, const fs::path& folder) {
  std::vector<std::string> wanted, unavailable;
  for (const std::string& tag : tags) {
    std::optional<std::string> language = TarnTextRecognizer::tesseractLanguage(tag);
    if (language && fs::exists(folder / (*language + ".traineddata"))) {
      if (std::find(wanted.begin(), wanted.end(), *language) == wanted.end()) wanted.push_back(*language);
    } else {
      unavailable.push_back(tag);
    }
  }
  if (tags.empty()) wanted.emplace_back(kDefaultLanguage);
  if (wanted.empty()) {
    std::string list;
    for (const std::string& tag : unavailable) list += (list.empty() ? "" : ", ") + tag;
    throw TarnVisionError::requestFailed("no text recognition data is installed for " + list);
  }
  std::string joined;
  for (const std::string& language : wanted) joined += (joined.empty() ? "" : "+") + language;
  return joined;
}

// Starts an engine for `languages` that tries doubtful lines inverted or not.
// The setting is given to Init, which keeps it in the engine: setting it later
// goes through the library's shared parameter tables, which concurrent
// recognitions read. Starts run one at a time for the same reason, and only the
// first sets the library-wide debug file.
Engine startEngine(const fs::path& folder, const std::string& languages, bool tryInverted) {
  static platform::Mutex starting;
  static bool debugFileSet GUARDED_BY(starting) = false;
  platform::MutexLock lock(starting);
  std::vector<std::string> names{"tessedit_do_invert"}, values{tryInverted ? "1" : "0"};
  if (!debugFileSet) {
    // Tesseract's own messages would go to standard error; our callers get errors.
    names.emplace_back("debug_file");
    values.emplace_back("/dev/null");
  }
  Engine engine(new tesseract::TessBaseAPI);
  if (engine->Init(folder.c_str(), languages.c_str(), tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values, false) !=
      0)
    throw TarnVisionError::requestFailed("the text recogniser could not load " + languages);
  debugFileSet = true;
  return engine;
}

// Tesseract parallelises inside one line with OpenMP, whose spinning threads cost
// far more than they save once other work competes for the cores. Callers that
// want parallelism recognise several images on several threads instead.
class SerialOpenMP {
 public:
  SerialOpenMP() : previous_(omp_get_max_active_levels()) { omp_set_max_active_levels(0); }
  ~SerialOpenMP() { omp_set_max_active_levels(previous_); }
  SerialOpenMP(const SerialOpenMP&) = delete;
  SerialOpenMP& operator=(const SerialOpenMP&) = delete;

 private:
  int previous_;
};

std::string trimmedLine(const char* text) {
  std::string line = text ? text : "";
  const auto isSpace = [](unsigned char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f'; };
  while (!line.empty() && isSpace(line.back())) line.pop_back();
  std::size_t start = 0;
  while (start < line.size() && isSpace(line[start])) ++start;
  return line.substr(start);
}

std::vector<TarnTextObservation> readLines(tesseract::TessBaseAPI& engine, double width, double height) {
  std::vector<TarnTextObservation> observations;
  std::unique_ptr<tesseract::ResultIterator> it(engine.GetIterator());
  if (!it) return observations;
  constexpr auto level = tesseract::RIL_TEXTLINE;
  do {
    if (it->Empty(level)) continue;
    std::unique_ptr<char[]> text(it->GetUTF8Text(level));
    int left = 0, top = 0, right = 0, bottom = 0;
    it->BoundingBox(level, &left, &top, &right, &bottom);
    TarnTextObservation observation{
        .boundingBox = {.x = left / width,
                        .y = (height - bottom) / height,
                        .width = (right - left) / width,
                        .height = (bottom - top) / height},
        .topCandidates = {},
    };
    if (std::string line = trimmedLine(text.get()); !line.empty())
      observation.topCandidates.push_back({std::move(line), std::clamp(it->Confidence(level) / 100.0f, 0.0f, 1.0f)});
    observations.push_back(std::move(observation));
  } while (it->Next(level));
  return observations;
}

}  // namespace

std::optional<std::string> TarnTextRecognizer::tesseractLanguage(std::string_view tag) {
  const std::optional<TarnLanguage> language = TarnLanguage::match(tag);
  if (!language) return std::nullopt;
  for (const auto& [code, name] : kTesseractLanguages)
    if (code == language->rawValue()) return std::string(name);
  return std::nullopt;
}

fs::path TarnTextRecognizer::dataFolder() {
  if (const char* prefix = std::getenv("TESSDATA_PREFIX"); prefix && *prefix) return prefix;
  for (const char* folder :
       {"/usr/share/tesseract-ocr/5/tessdata", "/usr/share/tesseract-ocr/4.00/tessdata", "/usr/share/tessdata"})
    if (fs::is_directory(folder)) return folder;
  return "/usr/share/tesseract-ocr/5/tessdata";
}

std::vector<TarnTextObservation> TarnTextRecognizer::recognize(const TarnBitmapImage& image,
                                                               const TarnTextRecognitionRequest& request) {
  if (image.isEmpty()) throw TarnVisionError::requestFailed("the image is empty");
  const fs::path folder = dataFolder();
  const std::string languages = joinedLanguages(request.recognitionLanguages, folder);
  // The accurate level also reads light text on dark ground by trying each
  // doubtful line inverted; the fast level reads each line once. Engines of the
  // two levels are kept apart.
  const bool accurate = request.recognitionLevel == TarnTextRecognitionLevel::accurate;
  const std::string key = folder.string() + "\n" + languages + (accurate ? "\naccurate" : "\nfast");

  Engine engine = enginePool().take(key);
  if (!engine) engine = startEngine(folder, languages, accurate);

  const std::vector<std::uint8_t> grey = image.greyPixels();
  engine->SetImage(grey.data(), int(image.width()), int(image.height()), 1, int(image.width()));
  std::vector<TarnTextObservation> observations;
  {
    SerialOpenMP serial;
    if (engine->Recognize(nullptr) != 0) {
      engine->Clear();
      throw TarnVisionError::requestFailed("the text recogniser could not read the image");
    }
    observations = readLines(*engine, image.width(), image.height());
  }
  engine->Clear();
  enginePool().giveBack(key, std::move(engine));
  return observations;
}

}  // namespace tarnkit
