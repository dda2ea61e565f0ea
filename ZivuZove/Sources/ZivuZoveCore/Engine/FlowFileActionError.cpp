#include "ZivuZoveCore/Engine/FlowFileActionError.hpp"

#include "TarnKit/Localization/TarnText.hpp"

namespace zivuzove {

namespace {

template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

}  // namespace

std::string FlowFileActionError::localizedDescription(tarnkit::TarnLanguage language) const {
  auto text = [language](std::string_view en, std::string_view tr) {
    return tarnkit::tarnText(en, tr, std::nullopt, language);
  };
  return std::visit(Overloaded{
                        [&](const SourceNotFound& e) {
                          return text("Source file does not exist: ", "Kaynak dosya bulunamadı: ") + e.path;
                        },
                        [&](const InvalidDestination& e) {
                          return text("Destination path is empty or invalid: ", "Hedef yol boş veya geçersiz: ") +
                                 e.templateText;
                        },
                        [&](const PathClimbsOut& e) {
                          return text("A placeholder's value leaves the destination folder with \"..\": ",
                                      "Bir yer tutucunun de\u011feri \"..\" ile hedef klas\u00f6r\u00fcn "
                                      "d\u0131\u015f\u0131na \u00e7\u0131k\u0131yor: ") +
                                 e.templateText;
                        },
                        [&](const ArchiveFailed& e) {
                          return text("Zip archive failed: ", "ZIP arşivleme başarısız oldu: ") + e.message;
                        },
                        [&](const TagWriteFailed& e) {
                          return text("Failed to write Finder tag: ", "Finder etiketi yazılamadı: ") + e.reason;
                        },
                        [&](const MissingTargetFile&) {
                          return text("No target file was supplied to this file action.",
                                      "Bu dosya eylemi için hedef dosya sağlanmadı.");
                        },
                    },
                    value_);
}

}  // namespace zivuzove
