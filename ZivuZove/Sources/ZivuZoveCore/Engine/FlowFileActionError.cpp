/*
 * Builds the English or Turkish message for each way a file step can fail. localizedDescription
 * visits the error held in value_: cases whose value comes last are a translated label with that
 * value appended, while sentences with values in the middle are composed whole in both languages.
 * The longer ones live in helpers of the unnamed namespace, which take the language as an argument
 * because the visitor's text lambda is local to the method. Nothing here touches the disk; paths,
 * reasons and item lists are printed as the error carries them.
 */
#include "ZivuZoveCore/Engine/FlowFileActionError.hpp"

#include "Platform/Foundation/Overloaded.hpp"
#include "TarnKit/Localization/TarnText.hpp"

namespace zivuzove {
namespace {

// The items left behind come last; the two sentences place the folders apart.
std::string leftBehindText(const FlowFileActionError::LeftBehind& e, tarnkit::TarnLanguage language) {
  // The items are appended exactly as they are held, so they must already be one readable string.
  // In the Turkish text the word after the quoted destination, "konumuna", carries the case
  // ending, so the path itself needs no suffix that would vary with its last vowel.
  return tarnkit::tarnText("Not everything was moved: what arrived or changed in '" + e.source +
                               "' while it was copied to '" + e.destination + "' stays where it was: " + e.items,
                           "Her \u015fey ta\u015f\u0131nmad\u0131: '" + e.source + "', '" + e.destination +
                               "' konumuna kopyalan\u0131rken oraya gelen veya orada de\u011fi\u015fen "
                               "\u015funlar yerinde kald\u0131: " +
                               e.items,
                           std::nullopt, language);
}

// Where each thing stayed comes last: the old item, then the step's file.
std::string notReplacedText(const FlowFileActionError::NotReplaced& e, tarnkit::TarnLanguage language) {
  // Three paths take part: the blocker that cannot be removed, the destination it keeps from being
  // replaced, and the source that was to go there. Both language versions keep that order, with
  // the reason in brackets right after the blocker.
  return tarnkit::tarnText("Nothing was replaced: '" + e.blocker + "' cannot be removed (" + e.reason + "), so '" +
                               e.destination + "' stays as it was and '" + e.source + "' stays where it was",
                           "Hi\u00e7bir \u015fey de\u011fi\u015ftirilmedi: '" + e.blocker +
                               "' kald\u0131r\u0131lam\u0131yor (" + e.reason + "), bu y\u00fczden '" + e.destination +
                               "' oldu\u011fu gibi, '" + e.source + "' de yerinde kald\u0131",
                           std::nullopt, language);
}

// The file first, then why it was not moved, then where it stays.
std::string notMovedInUseText(const FlowFileActionError::NotMovedInUse& e, tarnkit::TarnLanguage language) {
  // Both names are quoted once here, since each branch below uses them in two languages; the
  // sentences must not add quotes of their own.
  const std::string source = "'" + e.source + "'";
  const std::string destination = "'" + e.destination + "'";
  // There is no default label, so a compiler that checks switches over enums can warn when a new
  // InUse value has no sentence here.
  switch (e.why) {
    // The change was noticed during the copy, so the text speaks of something that has happened,
    // not of a program that still holds the file.
    case FlowFileActionError::InUse::changedWhileCopied:
      return tarnkit::tarnText(
          source + " changed while it was copied to " + destination +
              ", so nothing was moved: the file stays where it was",
          source + ", " + destination +
              " konumuna kopyalan\u0131rken de\u011fi\u015fti, bu y\u00fczden hi\u00e7bir \u015fey "
              "ta\u015f\u0131nmad\u0131: dosya yerinde kald\u0131",
          std::nullopt, language);
    case FlowFileActionError::InUse::stillBeingWritten:
      return tarnkit::tarnText(
          source + " is still being written by another program, so nothing was moved to " + destination +
              ": the file stays where it was",
          source + " h\u00e2l\u00e2 ba\u015fka bir program taraf\u0131ndan yaz\u0131l\u0131yor, bu y\u00fczden " +
              destination + " konumuna hi\u00e7bir \u015fey ta\u015f\u0131nmad\u0131: dosya yerinde kald\u0131",
          std::nullopt, language);
    // This is the undecided answer: the file was not moved although no writer was found for
    // certain. The text says so, and does not claim that the file is in use.
    case FlowFileActionError::InUse::writerUnknown:
      return tarnkit::tarnText(
          "Whether another program is still writing " + source + " could not be told, so nothing was moved to " +
              destination + ": the file stays where it was",
          source +
              " dosyas\u0131n\u0131 ba\u015fka bir program\u0131n h\u00e2l\u00e2 yaz\u0131p "
              "yazmad\u0131\u011f\u0131 anla\u015f\u0131lamad\u0131, bu y\u00fczden " +
              destination + " konumuna hi\u00e7bir \u015fey ta\u015f\u0131nmad\u0131: dosya yerinde kald\u0131",
          std::nullopt, language);
  }
  // Reached only if e.why matches none of the cases above. Returning the quoted source still names
  // the file, and without a return the function would run off its end, which is undefined
  // behaviour.
  return source;
}

// Unlike notReplacedText, this says nothing of where the source stays, since a copy would not have
// moved it. The destination is named twice: first as the target, then as the item left unchanged.
std::string copyNotMadeText(const FlowFileActionError::CopyNotMade& e, tarnkit::TarnLanguage language) {
  return tarnkit::tarnText("Nothing was replaced: '" + e.source + "' could not be copied over '" + e.destination +
                               "' (" + e.reason + "), so '" + e.destination + "' stays as it was",
                           "Hi\u00e7bir \u015fey de\u011fi\u015ftirilmedi: '" + e.source + "', '" + e.destination +
                               "' \u00fczerine kopyalanamad\u0131 (" + e.reason + "), bu y\u00fczden '" +
                               e.destination + "' oldu\u011fu gibi kald\u0131",
                           std::nullopt, language);
}

// The tags first, then the disk that cannot hold them, then where the item stays.
std::string tagsNotKeptText(const FlowFileActionError::TagsNotKept& e, tarnkit::TarnLanguage language) {
  // The tags stand without quotes, as the error holds them, while the item and the disk path are
  // quoted here. Turkish opens with the item and English with the tags, so the two sentences
  // cannot share one pattern of pieces.
  return tarnkit::tarnText("The tags " + e.tags + " of '" + e.item + "' cannot be kept on the disk at '" + e.disk +
                               "', which holds no extended attributes, so nothing was moved or copied there: '" +
                               e.item + "' stays as it was",
                           "'" + e.item + "' \u00f6\u011fesinin " + e.tags + " etiketleri '" + e.disk +
                               "' konumundaki diskte tutulam\u0131yor, \u00e7\u00fcnk\u00fc bu disk "
                               "geni\u015fletilmi\u015f \u00f6znitelik tutmuyor; bu y\u00fczden oraya "
                               "hi\u00e7bir \u015fey ta\u015f\u0131nmad\u0131 veya kopyalanmad\u0131: '" +
                               e.item + "' oldu\u011fu gibi kald\u0131",
                           std::nullopt, language);
}

}  // namespace

std::string FlowFileActionError::localizedDescription(tarnkit::TarnLanguage language) const {
  // Used for labels and fixed sentences. It passes std::nullopt as tarnText's third argument, as
  // the direct calls in this file do, so that the language given by the caller is the one handed
  // on.
  auto text = [language](std::string_view en, std::string_view tr) {
    return tarnkit::tarnText(en, tr, std::nullopt, language);
  };
  // All handlers must return the same type. The helpers return std::string, so the inline ones
  // have to produce a std::string as well.
  return std::visit(platform::Overloaded{
                        [&](const SourceNotFound& e) {
                          // Only the label is translated; the path is added after the choice. That
                          // works because the value comes last in both languages and both labels
                          // end in a colon and a blank: "Source file does not exist: /tmp/a.txt".
                          // The Turkish letters stand here unescaped, so the source must be read
                          // as UTF-8.
                          return text("Source file does not exist: ", "Kaynak dosya bulunamadı: ") + e.path;
                        },
                        [&](const InvalidDestination& e) {
                          // A path that came out empty would leave nothing to show after the
                          // colon, so the template text is printed instead.
                          return text("Destination path is empty or invalid: ", "Hedef yol boş veya geçersiz: ") +
                                 e.templateText;
                        },
                        [&](const PathClimbsOut& e) {
                          // One sentence covers three outcomes, a value of ".", a value of ".."
                          // and one that leads outside the folder, and does not tell which of them
                          // occurred.
                          return text(
                                     "A placeholder's value is \".\" or \"..\" or leads out of the folder the "
                                     "template names: ",
                                     "Bir yer tutucunun de\u011feri \".\" ya da \"..\" oluyor veya \u015fablonun "
                                     "adland\u0131rd\u0131\u011f\u0131 klas\u00f6r\u00fcn d\u0131\u015f\u0131na "
                                     "\u00e7\u0131k\u0131yor: ") +
                                 e.templateText;
                        },
                        [&](const BlankValueBeginsPath& e) {
                          return text("A placeholder that begins the path has no value: ",
                                      "Yolu ba\u015flatan bir yer tutucunun de\u011feri yok: ") +
                                 e.templateText;
                        },
                        [&](const LinkLeadsOut& e) {
                          // Prints the link and not the template, because the link is what the
                          // user has to look at on the disk.
                          return text("A symbolic link leads out of the folder the template names: ",
                                      "Bir sembolik ba\u011flant\u0131 \u015fablonun adland\u0131rd\u0131\u011f\u0131 "
                                      "klas\u00f6r\u00fcn d\u0131\u015f\u0131na \u00e7\u0131k\u0131yor: ") +
                                 e.link;
                        },
                        [&](const KindInTheWay& e) {
                          // The flag tells which kind already stands at the path: true means a
                          // folder where a file should go, false a file where a folder should go.
                          // The path printed is the same field in both cases.
                          if (e.folderInTheWay) {
                            return text("A folder stands where the file would go and is not replaced by it: ",
                                        "Dosyan\u0131n gidece\u011fi yerde bir klas\u00f6r var ve dosyayla "
                                        "de\u011fi\u015ftirilmez: ") +
                                   e.path;
                          }
                          return text("A file stands where the folder would go and is not replaced by it: ",
                                      "Klas\u00f6r\u00fcn gidece\u011fi yerde bir dosya var ve klas\u00f6rle "
                                      "de\u011fi\u015ftirilmez: ") +
                                 e.path;
                        },
                        [&](const LeftBehind& e) { return leftBehindText(e, language); },
                        [&](const SourceReplaced& e) {
                          return text("The path no longer leads to the file this step was given: ",
                                      "Yol art\u0131k bu ad\u0131ma verilen dosyaya g\u00f6t\u00fcrm\u00fcyor: ") +
                                 e.path;
                        },
                        [&](const NotReplaced& e) { return notReplacedText(e, language); },
                        [&](const SameFile& e) {
                          // Both paths stand inside the sentence, so the label-and-value form does
                          // not fit and each language gets its full text.
                          return tarnkit::tarnText("'" + e.source + "' and '" + e.destination + "' are the same file",
                                                   "'" + e.source + "' ve '" + e.destination + "' ayn\u0131 dosya",
                                                   std::nullopt, language);
                        },
                        [&](const NotMovedInUse& e) { return notMovedInUseText(e, language); },
                        [&](const CopyNotMade& e) { return copyNotMadeText(e, language); },
                        [&](const TagsNotKept& e) { return tagsNotKeptText(e, language); },
                        [&](const ArchiveFailed& e) {
                          return text("Zip archive failed: ", "ZIP arşivleme başarısız oldu: ") + e.message;
                        },
                        [&](const ArchiveNotMade& e) {
                          // Opens with the same words as ArchiveFailed but also names the archive
                          // that was not made, with the cause placed last.
                          return tarnkit::tarnText("Zip archive failed: '" + e.archive + "' was not made: " + e.cause,
                                                   "ZIP ar\u015fivleme ba\u015far\u0131s\u0131z oldu: '" + e.archive +
                                                       "' olu\u015fturulamad\u0131: " + e.cause,
                                                   std::nullopt, language);
                        },
                        [&](const TagWriteFailed& e) {
                          return text("Failed to write Finder tag: ", "Finder etiketi yazılamadı: ") + e.reason;
                        },
                        [&](const MissingTargetFile&) {
                          // This error has no value to show, so the parameter is unnamed and the
                          // sentence ends with a full stop instead of a colon.
                          return text("No target file was supplied to this file action.",
                                      "Bu dosya eylemi için hedef dosya sağlanmadı.");
                        },
                    },
                    value_);
}

}  // namespace zivuzove
