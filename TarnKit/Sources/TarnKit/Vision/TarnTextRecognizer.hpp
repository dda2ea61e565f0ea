// Text recognition with tesseract for the standard vision backend: maps the
// request's language tags to installed tesseract language data, reads the image
// line by line and reports each line with its box (normalised, origin at the
// lower left) and confidence (0 to 1). Loading language data is slow, so a few
// loaded engines are kept for reuse; safe to call from several threads at once.
#pragma once

#include "TarnKit/Vision/TarnBitmapImage.hpp"
#include "TarnKit/Vision/TarnVisionBackend.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnkit {

class TarnTextRecognizer {
 public:
  TarnTextRecognizer() = delete;

  // Throws TarnVisionError (RequestFailed) for an empty image, languages of
  // which none has data installed, or an engine that does not start.
  static std::vector<TarnTextObservation> recognize(const TarnBitmapImage& image,
                                                    const TarnTextRecognitionRequest& request);

  // The tesseract language for a language tag ("en-US" → "eng", "zh-Hant" →
  // "chi_tra"), whether or not its data is installed.
  static std::optional<std::string> tesseractLanguage(std::string_view tag);

  // Where the language data is read: TESSDATA_PREFIX, else the distribution's folder.
  static std::filesystem::path dataFolder();
};

}  // namespace tarnkit
