// The errors of the image-analysis services, in the domain "TarnVisionServices":
// a feature print that could not be computed (code 1), an image that could not be
// decoded (2) or is too large to decode (3), and an analysis request the
// recogniser refused (4). English and Turkish texts.
#pragma once

#include "TarnKit/Localization/TarnLanguage.hpp"
#include "TarnKit/Utilities/LocalizedCaseError.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace tarnkit {

class TarnVisionError : public LocalizedCaseError<TarnVisionError> {
 public:
  static constexpr std::string_view domain = "TarnVisionServices";

  struct FeaturePrintUnavailable {
    friend bool operator==(const FeaturePrintUnavailable&, const FeaturePrintUnavailable&) = default;
  };
  struct UnreadableImage {
    friend bool operator==(const UnreadableImage&, const UnreadableImage&) = default;
  };
  struct ImageTooLarge {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const ImageTooLarge&, const ImageTooLarge&) = default;
  };
  struct RequestFailed {
    std::string detail;  // English, from the recogniser or our own checks
    friend bool operator==(const RequestFailed&, const RequestFailed&) = default;
  };
  using Case = std::variant<FeaturePrintUnavailable, UnreadableImage, ImageTooLarge, RequestFailed>;

  // From any one case: `TarnVisionError error = TarnVisionError::UnreadableImage{};`
  template <class T>
  requires std::is_constructible_v<Case, T> TarnVisionError(T value) : value_(std::move(value)) {}

  static TarnVisionError requestFailed(std::string detail) { return TarnVisionError(RequestFailed{std::move(detail)}); }

  int code() const;
  std::string localizedDescription(TarnLanguage language) const;

 private:
  friend class LocalizedCaseError<TarnVisionError>;
  Case value_;
};

}  // namespace tarnkit
