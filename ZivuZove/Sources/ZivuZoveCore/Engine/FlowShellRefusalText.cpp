/*
 * Builds the sentence that tells a user why a placeholder's value was refused in a shell script
 * and what to write instead, in the language asked for. A refusal goes into a composer for one
 * call; it chooses phrases by the refusal's place, source, carriers and unread reason, fills each
 * template, and passes the filled texts as arguments to larger templates until one sentence is
 * left. The templates sit in a constant table indexed directly by the phrase enum, so the enum and
 * the table must change together, which a compile-time check enforces. A second entry point hands
 * out the table's texts as one span, without composing anything.
 */
#include "ZivuZoveCore/Engine/FlowShellRefusalText.hpp"

#include "ZivuZoveCore/Engine/FlowShellTables.hpp"

#include "TarnKit/Localization/TarnText.hpp"

#include <array>
#include <charconv>
#include <cstddef>
#include <initializer_list>
#include <vector>

namespace zivuzove {
namespace {

using ShellRefusal = FlowExecutionError::ShellPlaceholderUnsafe;

// The phrases, by what they say. The table below lists them in this order.
enum class Phrase : std::size_t {
  // The values start at 0 and rise by one, and shellRefusalPhrase() uses them directly as table
  // indexes. A phrase added or moved here has to be added or moved at the same spot in the table,
  // or the build stops at the static_assert.
  sentence,
  // Taken for here-documents, where the advice follows the reason directly and no list of accepted
  // values is given. Its {2} is therefore the advice, while in "sentence" {2} is the accepted
  // values and the advice is {3}.
  sentenceWithoutTaken,
  // The heads come in pairs. The OnLine form needs a second argument, the line's number, and
  // head() picks it when the refusal's line is above zero. "Placed" belongs to here-documents and
  // "used" to the other places.
  headPlacedOnLine,
  headPlaced,
  headUsedOnLine,
  headUsed,
  headWithLine,
  whyHereDocument,
  insteadHereDocument,
  // The verbs are predicates without a subject: verb() picks one by the refusal's place, and a why
  // phrase below supplies who does it. "{0} {1}" with a command and verbCode, for instance, gives
  // "eval reads it again as shell code".
  verbArithmetic,
  verbResourceLimit,
  verbVariableName,
  verbCode,
  verbCommand,
  verbOption,
  verbOpenedFile,
  verbRemoteFile,
  // These reasons are picked by the refusal's source in deciding(). Some take a filled verb as
  // their last argument, while others, such as whyAlias and whyStartup, already say the whole
  // thing and use no verb.
  whyCommand,
  whyAssignment,
  whyCommandName,
  whyUnsureCommandName,
  whyHereDocumentReader,
  whyPipeline,
  whyArithmetic,
  whyArithmeticEvaluates,
  whyParameterExpansion,
  whyGlobQualifier,
  whyUnsureReading,
  whyAlias,
  whyShellOption,
  whyStartup,
  whyUnfollowed,
  // These follow the refusal's place, as the verbs do. An entry here and the verb for the same
  // place describe one rule from two sides, so a change to what a place accepts touches both.
  takenArithmetic,
  takenResourceLimit,
  takenVariableName,
  takenCode,
  takenNone,
  takenOption,
  takenOpenedFile,
  takenRemoteFile,
  // The advice is complete sentences, each beginning with "Instead" and closing with its own full
  // stop. The sentence templates put nothing after it, so a new one needs its own punctuation as
  // well.
  insteadCheckNumberBeforeUse,
  insteadCheckNumber,
  insteadCheckName,
  insteadCheckNameInExpansion,
  // This text ends up inside double quotes in a sample shell command, as echo "not a number:
  // $num". A translation holding a double quote, a dollar sign, a backquote or a backslash would
  // change what that command does.
  adviceNotANumber,
  insteadShellScript,
  insteadSentElsewhere,
  insteadThroughVariable,
  insteadUnsureReading,
  insteadAlias,
  insteadShellOption,
  insteadCommand,
  insteadStartup,
  insteadOption,
  insteadOpenedFile,
  insteadRemoteFile,
  insteadUnfollowed,
  // carriedValue and carriedIt are both "it" in English but differ in Turkish, which names the
  // value in the first step and uses a pronoun afterwards. Merging them would spoil the Turkish
  // text.
  carriedValue,
  carriedIt,
  carriedOutput,
  // The same things as the carried phrases, but as the object of a verb. Turkish puts the object
  // in another case, so a subject phrase cannot stand here even where the English words are the
  // same.
  objectIt,
  objectVariable,
  objectOutput,
  // Both forms of a pair number their arguments alike: {0} what is carried, {1} the name. The
  // OnLine form adds {2}, the line, so step() can fill either from the same values.
  carrierVariableOnLine,
  carrierVariable,
  carrierOutputOnLine,
  carrierOutput,
  carrierScriptArgumentOnLine,
  carrierScriptArgument,
  carrierFunctionArgumentOnLine,
  carrierFunctionArgument,
  carrierEnvironmentOnLine,
  carrierEnvironment,
  carrierInputOnLine,
  carrierInput,
  // Stands without an OnLine partner, and its {0} is the variable's name rather than what is
  // carried, unlike the carrier phrases around it. step() therefore fills it apart from the
  // others.
  carrierStepVariable,
  carrierRunByFunctionOnLine,
  carrierRunByFunction,
  carrierRunAsArrayOnLine,
  carrierRunAsArray,
  carrierRunAsListOnLine,
  carrierRunAsList,
  // why() chains steps with joinThen and closes the chain with one of the other two, according to
  // the kind of the last carrier.
  joinThen,
  joinAnd,
  joinAndThere,
  // Reasons for the source "unread", chosen by the refusal's unread value in unreadWhy(). Two of
  // those values have no phrase in this group: commandName uses whyUnsureCommandName, and rounds
  // uses whyUnfollowed.
  whyUnreadOption,
  whyUnreadSubcommand,
  whyUnreadComputedWord,
  whyUnreadShiftingWords,
  whyUnreadComputedName,
  whyUnreadModule,
  whyUnreadAliasChain,
  whyUnreadReferenceChain,
  whyUnreadDepth,
  whyUnreadBuiltLines,
  whyUnreadFrame,
  whyUnreadComputedCode,
  whyUnreadParameterUse,
  // There is no partner here for whyUnreadFrame or whyUnreadComputedCode, since unreadInstead()
  // answers both with the general advice to go through a variable.
  insteadUnreadOption,
  insteadUnreadSubcommand,
  insteadUnreadComputedWord,
  insteadUnreadShiftingWords,
  insteadUnreadComputedName,
  insteadUnreadModule,
  insteadUnreadAliasChain,
  insteadUnreadReferenceChain,
  insteadUnreadDepth,
  insteadUnreadBuiltLines,
  insteadUnreadParameterUse,
  // Stays last, because its value is the number of phrases before it and fixes the table's length.
  // It is no phrase itself and has no row, so using it as one would read past the table's end.
  count,
};

// One row of the table. The phrase is stored next to its text so that tableInOrder() can compare
// it with the row's index; the lookup itself goes by position and does not read it.
struct Entry {
  Phrase phrase;
  // Rows give the key first, then the English text, then the Turkish one. The two texts must use
  // the same argument numbers with the same meaning, though they may place them in a different
  // order.
  FlowShellRefusalPhrase text;
};

// The arguments of each phrase are named in the comment before it. Code is
// given as arguments, in backquotes: a translation moves it, never changes it.
constexpr std::array<Entry, static_cast<std::size_t>(Phrase::count)> table = {{
    // {0} the head, {1} why, {2} which values the place takes, {3} what to write instead
    {Phrase::sentence, {"shellRefusal.sentence", "{0}: {1}; {2}. {3}", "{0}: {1}; {2}. {3}"}},
    // {0} the head, {1} why, {2} what to write instead
    {Phrase::sentenceWithoutTaken, {"shellRefusal.sentenceWithoutTaken", "{0}: {1}. {2}", "{0}: {1}. {2}"}},
    // {0} the placeholder, {1} the line's number
    {Phrase::headPlacedOnLine,
     {"shellRefusal.head.placedOnLine", "The value of {0} cannot be placed on line {1} of the script",
      "{0} de\u011feri beti\u011fin {1}. sat\u0131r\u0131nda yerle\u015ftirilemez"}},
    {Phrase::headPlaced,
     {"shellRefusal.head.placed", "The value of {0} cannot be placed in the script",
      "{0} de\u011feri betikte yerle\u015ftirilemez"}},
    {Phrase::headUsedOnLine,
     {"shellRefusal.head.usedOnLine", "The value of {0} cannot be used on line {1} of the script",
      "{0} de\u011feri beti\u011fin {1}. sat\u0131r\u0131nda kullan\u0131lamaz"}},
    {Phrase::headUsed,
     {"shellRefusal.head.used", "The value of {0} cannot be used in the script",
      "{0} de\u011feri betikte kullan\u0131lamaz"}},
    // {0} the head, {1} the line as written
    {Phrase::headWithLine, {"shellRefusal.head.withLine", "{0}, {1}", "{0}, {1}"}},
    // {0} the here-document's delimiter
    {Phrase::whyHereDocument,
     {"shellRefusal.why.hereDocument",
      "one of its lines would end the here-document '{0}' (or the substitution around it) early, since a "
      "here-document whose delimiter is quoted takes the value as it is",
      "sat\u0131rlar\u0131ndan biri '{0}' belgesini (ya da \u00e7evresindeki ikameyi) erken bitirir, "
      "\u00e7\u00fcnk\u00fc "
      "s\u0131n\u0131rlay\u0131c\u0131s\u0131 t\u0131rnakl\u0131 bir here-document de\u011feri oldu\u011fu gibi "
      "al\u0131r"}},
    // {0} the unquoted delimiter, {1} the quoted one
    {Phrase::insteadHereDocument,
     {"shellRefusal.instead.hereDocument",
      "Instead, leave the delimiter unquoted ({0} rather than {1}): there the value is expanded as data and ends "
      "nothing; then escape any $, ` and \\ of the body's own text with a backslash.",
      "Bunun yerine, s\u0131n\u0131rlay\u0131c\u0131y\u0131 t\u0131rnaks\u0131z b\u0131rak\u0131n ({1} yerine {0}): "
      "orada de\u011fer veri olarak a\u00e7\u0131l\u0131r ve hi\u00e7bir \u015feyi bitirmez; sonra g\u00f6vdenin "
      "kendi metnindeki $, ` ve \\ karakterlerinin \u00f6n\u00fcne ters e\u011fik \u00e7izgi koyun."}},
    // What the place does with {0}, what it is given (the value, or what carried it there)
    {Phrase::verbArithmetic,
     {"shellRefusal.verb.arithmetic", "evaluates {0} as arithmetic, where a value such as a[$(cmd)] runs cmd",
      "{0} aritmetik olarak de\u011ferlendirir; orada a[$(komut)] gibi bir de\u011fer komutu "
      "\u00e7al\u0131\u015ft\u0131r\u0131r"}},
    {Phrase::verbResourceLimit,
     {"shellRefusal.verb.resourceLimit", "takes {0} as a resource limit",
      "{0} kaynak s\u0131n\u0131r\u0131 olarak al\u0131r"}},
    {Phrase::verbVariableName,
     {"shellRefusal.verb.variableName", "takes {0} as a variable's name",
      "{0} de\u011fi\u015fken ad\u0131 olarak al\u0131r"}},
    {Phrase::verbCode,
     {"shellRefusal.verb.code", "reads {0} again as shell code", "{0} kabuk kodu olarak yeniden okur"}},
    {Phrase::verbCommand,
     {"shellRefusal.verb.command", "runs {0} as a command", "{0} komut olarak \u00e7al\u0131\u015ft\u0131r\u0131r"}},
    // {0} what it is given, {1} the sign that begins an option
    {Phrase::verbOption,
     {"shellRefusal.verb.option",
      "reads {0} as one of its options where it begins with {1}, and one of its options runs a command",
      "{0} {1} ile ba\u015flad\u0131\u011f\u0131nda se\u00e7eneklerinden biri olarak okur ve "
      "se\u00e7eneklerinden biri bir komut \u00e7al\u0131\u015ft\u0131r\u0131r"}},
    // {0} what it is given, {1} the sign that ends a name that runs
    {Phrase::verbOpenedFile,
     {"shellRefusal.verb.openedFile",
      "opens {0} as a file by two-argument open, which runs a name that ends in {1} and reads what begins a name as "
      "a mode",
      "{0} iki ba\u011f\u0131ms\u0131z de\u011fi\u015fkenli open ile dosya olarak a\u00e7ar; bu, {1} ile "
      "biten bir ad\u0131 \u00e7al\u0131\u015ft\u0131r\u0131r ve ad\u0131n ba\u015f\u0131n\u0131 kip olarak "
      "okur"}},
    // {0} what it is given, {1} the sign that makes a name remote, {2} the sign it must stand before
    {Phrase::verbRemoteFile,
     {"shellRefusal.verb.remoteFile",
      "takes {0} as a file on another host, reached by running a remote shell, where a {1} stands in it before "
      "any {2}",
      "{0} de\u011feri, i\u00e7inde herhangi bir {2} i\u015faretinden \u00f6nce {1} bulundu\u011funda, "
      "uzak bir kabuk \u00e7al\u0131\u015ft\u0131rarak eri\u015filen ba\u015fka bir makinedeki dosya "
      "olarak al\u0131r"}},
    // Who does what: {0} the command (or assignment, expansion, qualifier), {1} what it does
    {Phrase::whyCommand, {"shellRefusal.why.command", "{0} {1}", "{0} {1}"}},
    {Phrase::whyAssignment, {"shellRefusal.why.assignment", "the assignment {0} {1}", "{0} atamas\u0131 {1}"}},
    {Phrase::whyCommandName,
     {"shellRefusal.why.commandName", "the word it stands in is the command's name, which the shell runs",
      "i\u00e7inde durdu\u011fu s\u00f6zc\u00fck komutun ad\u0131d\u0131r ve kabuk onu "
      "\u00e7al\u0131\u015ft\u0131r\u0131r"}},
    // {0} the command's name as written
    {Phrase::whyUnsureCommandName,
     {"shellRefusal.why.unsureCommandName",
      "the command's name {0} is not written out plainly (it is computed when the script runs, or spelt so that only a "
      "shell reads it), so which command gets the value is not known, and some, such as eval, run their words as "
      "code",
      "komutun ad\u0131 {0} d\u00fcz yaz\u0131lmam\u0131\u015f (betik \u00e7al\u0131\u015f\u0131rken hesaplan\u0131yor "
      "ya "
      "da yaln\u0131zca bir kabu\u011fun okuyaca\u011f\u0131 bi\u00e7imde yaz\u0131lm\u0131\u015f), bu y\u00fczden "
      "de\u011feri hangi komutun alaca\u011f\u0131 bilinmez; eval gibi baz\u0131lar\u0131 s\u00f6zc\u00fcklerini kod "
      "olarak \u00e7al\u0131\u015ft\u0131r\u0131r"}},
    {Phrase::whyHereDocumentReader,
     {"shellRefusal.why.hereDocumentReader", "the here-document it stands in is read by {0}, which {1}",
      "i\u00e7inde durdu\u011fu here-document'i okuyan {0} {1}"}},
    // {0} the commands of the pipeline, {1} what the later one does
    {Phrase::whyPipeline,
     {"shellRefusal.why.pipeline", "it goes down the pipeline {0}, whose later command {1}",
      "de\u011fer {0} boru hatt\u0131ndan ge\u00e7er ve sonraki komut {1}"}},
    // {0} what the arithmetic does
    {Phrase::whyArithmetic,
     {"shellRefusal.why.arithmetic", "the arithmetic around it {0}", "\u00e7evresindeki aritmetik i\u015flem {0}"}},
    // {0} what the arithmetic is given
    {Phrase::whyArithmeticEvaluates,
     {"shellRefusal.why.arithmeticEvaluates",
      "the arithmetic around it evaluates {0}, where a value such as a[$(cmd)] runs cmd",
      "\u00e7evresindeki aritmetik i\u015flem {0} de\u011ferlendirir; orada a[$(komut)] gibi bir de\u011fer komutu "
      "\u00e7al\u0131\u015ft\u0131r\u0131r"}},
    {Phrase::whyParameterExpansion,
     {"shellRefusal.why.parameterExpansion", "the expansion {0} {1}", "{0} a\u00e7\u0131l\u0131m\u0131 {1}"}},
    {Phrase::whyGlobQualifier,
     {"shellRefusal.why.globQualifier", "zsh's glob qualifier {0} {1}", "zsh'in {0} glob niteleyicisi {1}"}},
    {Phrase::whyUnsureReading,
     {"shellRefusal.why.unsureReading", "the shells read this part of the script differently, some of them as commands",
      "kabuklar beti\u011fin bu b\u00f6l\u00fcm\u00fcn\u00fc farkl\u0131 okur, baz\u0131lar\u0131 komut olarak"}},
    {Phrase::whyAlias,
     {"shellRefusal.why.alias", "an alias used before it changes how the shell reads this line",
      "daha \u00f6nce kullan\u0131lan bir takma ad (alias) kabu\u011fun bu sat\u0131r\u0131 okuyu\u015funu "
      "de\u011fi\u015ftirir"}},
    // {0} the shell's name, {1} what it reads
    {Phrase::whyShellOption,
     {"shellRefusal.why.shellOption",
      "a shell option set before it or by its command changes how the shell reads this line",
      "daha \u00f6nce ya da komutunca ayarlanan bir kabuk se\u00e7ene\u011fi kabu\u011fun bu sat\u0131r\u0131 "
      "okuyu\u015funu de\u011fi\u015ftirir"}},
    {Phrase::whyStartup,
     {"shellRefusal.why.startup", "{0} reads {1} again as shell code when it starts",
      "{0} ba\u015flarken {1} kabuk kodu olarak yeniden okur"}},
    {Phrase::whyUnfollowed,
     {"shellRefusal.why.unfollowed", "the script hands its values on more times than the check follows them",
      "betik de\u011ferlerini denetimin izleyebildi\u011finden daha \u00e7ok kez aktar\u0131r"}},
    {Phrase::takenArithmetic,
     {"shellRefusal.taken.arithmetic",
      "only a plain number is taken there (digits with an optional sign and decimal point, blanks around them, or "
      "nothing)",
      "orada yaln\u0131zca d\u00fcz bir say\u0131 kabul edilir (iste\u011fe ba\u011fl\u0131 i\u015faret ve "
      "ondal\u0131k noktas\u0131yla rakamlar, \u00e7evresinde bo\u015fluklar ya da hi\u00e7bir \u015fey)"}},
    {Phrase::takenResourceLimit,
     {"shellRefusal.taken.resourceLimit", "only a plain number or unlimited is taken there",
      "orada yaln\u0131zca d\u00fcz bir say\u0131 ya da unlimited kabul edilir"}},
    {Phrase::takenVariableName,
     {"shellRefusal.taken.variableName",
      "only a plain name (letters, digits and _, not beginning with a digit) or a plain number is taken there",
      "orada yaln\u0131zca d\u00fcz bir ad (rakamla ba\u015flamayan harfler, rakamlar ve _) ya da d\u00fcz bir "
      "say\u0131 kabul edilir"}},
    {Phrase::takenCode,
     {"shellRefusal.taken.code",
      "only plain words are taken there (plain words: letters, digits, blanks and . , : @ % + - _ / only)",
      "orada yaln\u0131zca d\u00fcz s\u00f6zc\u00fckler kabul edilir (d\u00fcz s\u00f6zc\u00fckler: yaln\u0131zca "
      "harfler, rakamlar, bo\u015fluklar ve . , : @ % + - _ /)"}},
    {Phrase::takenNone,
     {"shellRefusal.taken.none", "no value but the empty one is taken there",
      "orada bo\u015f de\u011ferden ba\u015fka de\u011fer kabul edilmez"}},
    // {0} the sign that begins an option
    {Phrase::takenOption,
     {"shellRefusal.taken.option", "only a value that does not begin with {0} is taken there",
      "orada yaln\u0131zca {0} ile ba\u015flamayan bir de\u011fer al\u0131n\u0131r"}},
    {Phrase::takenOpenedFile,
     {"shellRefusal.taken.openedFile",
      "only a plain file name is taken there (not - alone, no <, >, +, | or blank at its start, no | or blank at "
      "its end)",
      "orada yaln\u0131zca d\u00fcz bir dosya ad\u0131 al\u0131n\u0131r (tek ba\u015f\u0131na - "
      "olmayan; ba\u015f\u0131nda <, >, +, | ya da bo\u015fluk, sonunda | ya da bo\u015fluk olmadan)"}},
    // {0} the sign that makes a name remote, {1} the sign it must stand before
    {Phrase::takenRemoteFile,
     {"shellRefusal.taken.remoteFile", "only a name with no {0} before its first {1} is taken there",
      "orada yaln\u0131zca ilk {1} i\u015faretinden \u00f6nce {0} bulunmayan bir ad al\u0131n\u0131r"}},
    // {0} the check, {1} what to write where the value stood
    {Phrase::insteadCheckNumberBeforeUse,
     {"shellRefusal.instead.checkNumberBeforeUse",
      "Instead, check in the script that it is a number before using it: {0}, then write {1} there.",
      "Bunun yerine, kullanmadan \u00f6nce betikte say\u0131 oldu\u011funu denetleyin: {0}, sonra orada {1} "
      "yaz\u0131n."}},
    {Phrase::insteadCheckNumber,
     {"shellRefusal.instead.checkNumber",
      "Instead, check in the script that it is a number first: {0}, then write {1} there.",
      "Bunun yerine, \u00f6nce betikte say\u0131 oldu\u011funu denetleyin: {0}, sonra orada {1} yaz\u0131n."}},
    {Phrase::insteadCheckName,
     {"shellRefusal.instead.checkName",
      "Instead, check in the script that it is a name first: {0}, then write {1} there.",
      "Bunun yerine, \u00f6nce betikte ad oldu\u011funu denetleyin: {0}, sonra orada {1} yaz\u0131n."}},
    // {0} the check, {1} the copy of the variable it names, {2} what to write for the name
    {Phrase::insteadCheckNameInExpansion,
     {"shellRefusal.instead.checkNameInExpansion",
      "Instead, check in the script that it is a name first: {0}, then, just before the expansion, copy the variable "
      "it names, {1}, and write {2} for the name there.",
      "Bunun yerine, \u00f6nce betikte ad oldu\u011funu denetleyin: {0}, sonra a\u00e7\u0131l\u0131mdan hemen "
      "\u00f6nce adland\u0131rd\u0131\u011f\u0131 de\u011fi\u015fkeni kopyalay\u0131n, {1}, ve orada "
      "ad\u0131n yerine {2} yaz\u0131n."}},
    // What the check prints before a value that is not a number
    {Phrase::adviceNotANumber, {"shellRefusal.advice.notANumber", "not a number", "say\u0131 de\u011fil"}},
    // {0} the command with the script written so
    {Phrase::insteadShellScript,
     {"shellRefusal.instead.shellScript",
      "Instead, give it to the script as an argument and refer to it as \"$1\" there: {0}.",
      "Bunun yerine, de\u011feri beti\u011fe arg\u00fcman olarak verin ve orada \"$1\" diye ba\u015fvurun: {0}."}},
    // {0} the command that sends the code elsewhere, with the value on its input
    {Phrase::insteadSentElsewhere,
     {"shellRefusal.instead.sentElsewhere",
      "Instead, give it to the command on its standard input and read it into a variable in the code sent there: "
      "{0}.",
      "Bunun yerine, de\u011feri komuta standart girdisinden verin ve oraya g\u00f6nderilen kodda bir "
      "de\u011fi\u015fkene okuyun: {0}."}},
    // {0} the assignment, {1} the reference, {2} an example
    {Phrase::insteadThroughVariable,
     {"shellRefusal.instead.throughVariable",
      "Instead, let it go through a variable: set one on a line of its own ({0}) and write {1} inside single quotes "
      "in the code, as in {2}.",
      "Bunun yerine, de\u011feri bir de\u011fi\u015fkenden ge\u00e7irin: kendi sat\u0131r\u0131nda atay\u0131n ({0}) "
      "ve kodda tek t\u0131rnak i\u00e7inde {1} yaz\u0131n, \u00f6rne\u011fin {2}."}},
    {Phrase::insteadUnsureReading,
     {"shellRefusal.instead.unsureReading",
      "Instead, keep a here-document's body inside the substitution that opens it, and end each here-document with "
      "its plain delimiter alone on a line.",
      "Bunun yerine, here-document g\u00f6vdesini onu a\u00e7an ikamenin i\u00e7inde tutun ve her here-document'i "
      "kendi sat\u0131r\u0131nda tek ba\u015f\u0131na duran s\u0131n\u0131rlay\u0131c\u0131s\u0131yla bitirin."}},
    {Phrase::insteadAlias,
     {"shellRefusal.instead.alias", "Instead, write out the alias's body where it is used, or define a function.",
      "Bunun yerine, takma ad\u0131n g\u00f6vdesini kullan\u0131ld\u0131\u011f\u0131 yere a\u00e7\u0131k\u00e7a "
      "yaz\u0131n ya da bir i\u015flev tan\u0131mlay\u0131n."}},
    // {0} the value set into a variable, {1} that variable's use
    {Phrase::insteadShellOption,
     {"shellRefusal.instead.shellOption",
      "Instead, write the option's name in the script, and set the value into a variable on a line before the one "
      "that sets the option ({0}), then write {1} after it.",
      "Bunun yerine, se\u00e7ene\u011fin ad\u0131n\u0131 beti\u011fe yaz\u0131n ve de\u011feri "
      "se\u00e7ene\u011fi ayarlayan sat\u0131rdan \u00f6nceki bir sat\u0131rda bir de\u011fi\u015fkene "
      "at\u0131n ({0}), sonra {1} yaz\u0131n."}},
    // {0} a command given the value as an argument, {1} a choice among commands
    {Phrase::insteadCommand,
     {"shellRefusal.instead.command",
      "Instead, write the command's name in the script and give the value as an argument ({0}), or let it pick "
      "among commands written out: {1}.",
      "Bunun yerine, komutun ad\u0131n\u0131 beti\u011fe kendiniz yaz\u0131n ve de\u011feri arg\u00fcman olarak "
      "verin ({0}) ya da de\u011ferin yaz\u0131l\u0131 komutlar aras\u0131ndan se\u00e7mesini sa\u011flay\u0131n: "
      "{1}."}},
    // {0} the variable the shell reads when it starts
    {Phrase::insteadStartup,
     {"shellRefusal.instead.startup",
      "Instead, keep the value out of {0}: hold it in a variable of another name, one that no shell reads when it "
      "starts.",
      "Bunun yerine, de\u011feri {0} d\u0131\u015f\u0131nda tutun: ba\u015flarken hi\u00e7bir kabu\u011fun "
      "okumad\u0131\u011f\u0131 ba\u015fka adl\u0131 bir de\u011fi\u015fkende saklay\u0131n."}},
    // {0} the word that ends the options, {1} the command written so
    {Phrase::insteadOption,
     {"shellRefusal.instead.option",
      "Instead, write {0} before it, where the program's options end, so that it is read as an operand: {1}.",
      "Bunun yerine, \u00f6n\u00fcne program\u0131n se\u00e7eneklerini bitiren {0} yaz\u0131n; b\u00f6ylece "
      "i\u015flenen olarak okunur: {1}."}},
    // {0} the form that opens each name as it is, {1} a command written so
    {Phrase::insteadOpenedFile,
     {"shellRefusal.instead.openedFile",
      "Instead, read the files with {0}, which opens each name as it is, after the options' end: {1}.",
      "Bunun yerine, dosyalar\u0131 her ad\u0131 oldu\u011fu gibi a\u00e7an {0} ile, se\u00e7eneklerin "
      "sonundan sonra okuyun: {1}."}},
    // {0} the option that keeps the files local, {1} a command written so
    {Phrase::insteadRemoteFile,
     {"shellRefusal.instead.remoteFile",
      "Instead, give the program {0}, so that it takes every such name as a local file: {1}.",
      "Bunun yerine, programa {0} verin; b\u00f6ylece bu t\u00fcr her ad\u0131 yerel dosya olarak al\u0131r: "
      "{1}."}},
    {Phrase::insteadUnfollowed,
     {"shellRefusal.instead.unfollowed",
      "Instead, hand the value on through fewer copies, functions and inner scripts, or split the script into "
      "steps.",
      "Bunun yerine, de\u011feri daha az kopya, i\u015flev ve i\u00e7 betik \u00fczerinden aktar\u0131n ya da "
      "beti\u011fi ad\u0131mlara b\u00f6l\u00fcn."}},
    // What is carried, as the subject of the next step: the value itself, what
    // stands for it where the previous step took it, {0} the program whose
    // output holds it
    {Phrase::carriedValue, {"shellRefusal.carried.value", "it", "de\u011fer"}},
    {Phrase::carriedIt, {"shellRefusal.carried.it", "it", "o"}},
    {Phrase::carriedOutput, {"shellRefusal.carried.output", "the output of {0}", "{0} \u00e7\u0131kt\u0131s\u0131"}},
    // What is carried, as what the place is given: the value, {0} the variable
    // that holds it, {0} the program whose output holds it
    {Phrase::objectIt, {"shellRefusal.object.it", "it", "onu"}},
    {Phrase::objectVariable, {"shellRefusal.object.variable", "{0}", "{0} de\u011fi\u015fkenini"}},
    {Phrase::objectOutput,
     {"shellRefusal.object.output", "the output of {0}", "{0} \u00e7\u0131kt\u0131s\u0131n\u0131"}},
    // How the value goes on: {0} what is carried, {1} the variable, program,
    // script, function or command that takes it, {2} the line's number
    {Phrase::carrierVariableOnLine,
     {"shellRefusal.carrier.variableOnLine", "{0} is copied into {1} on line {2}",
      "{0} {2}. sat\u0131rda {1} de\u011fi\u015fkenine kopyalan\u0131r"}},
    {Phrase::carrierVariable,
     {"shellRefusal.carrier.variable", "{0} is copied into {1}", "{0} {1} de\u011fi\u015fkenine kopyalan\u0131r"}},
    {Phrase::carrierOutputOnLine,
     {"shellRefusal.carrier.outputOnLine", "{0} is printed by {1} on line {2}",
      "{0} {2}. sat\u0131rda {1} taraf\u0131ndan yazd\u0131r\u0131l\u0131r"}},
    {Phrase::carrierOutput,
     {"shellRefusal.carrier.output", "{0} is printed by {1}", "{0} {1} taraf\u0131ndan yazd\u0131r\u0131l\u0131r"}},
    {Phrase::carrierScriptArgumentOnLine,
     {"shellRefusal.carrier.scriptArgumentOnLine", "{0} is given to the script of {1} as an argument on line {2}",
      "{0} {2}. sat\u0131rda {1} beti\u011fine arg\u00fcman olarak verilir"}},
    {Phrase::carrierScriptArgument,
     {"shellRefusal.carrier.scriptArgument", "{0} is given to the script of {1} as an argument",
      "{0} {1} beti\u011fine arg\u00fcman olarak verilir"}},
    {Phrase::carrierFunctionArgumentOnLine,
     {"shellRefusal.carrier.functionArgumentOnLine", "{0} is given to the function {1} as an argument on line {2}",
      "{0} {2}. sat\u0131rda {1} i\u015flevine arg\u00fcman olarak verilir"}},
    {Phrase::carrierFunctionArgument,
     {"shellRefusal.carrier.functionArgument", "{0} is given to the function {1} as an argument",
      "{0} {1} i\u015flevine arg\u00fcman olarak verilir"}},
    {Phrase::carrierEnvironmentOnLine,
     {"shellRefusal.carrier.environmentOnLine", "{0} is put into the environment as {1} on line {2}",
      "{0} {2}. sat\u0131rda ortama {1} ad\u0131yla konur"}},
    {Phrase::carrierEnvironment,
     {"shellRefusal.carrier.environment", "{0} is put into the environment as {1}",
      "{0} ortama {1} ad\u0131yla konur"}},
    {Phrase::carrierInputOnLine,
     {"shellRefusal.carrier.inputOnLine", "{0} is given to {1} on its standard input on line {2}",
      "{0} {2}. sat\u0131rda {1} komutuna standart girdisinden verilir"}},
    {Phrase::carrierInput,
     {"shellRefusal.carrier.input", "{0} is given to {1} on its standard input",
      "{0} {1} komutuna standart girdisinden verilir"}},
    // {0} the step's variable (a key of its "environment")
    {Phrase::carrierStepVariable,
     {"shellRefusal.carrier.stepVariable", "the step's variable {0} holds it",
      "ad\u0131m\u0131n {0} de\u011fi\u015fkeni onu tutar"}},
    // {0} what is carried, {1} the function, array or command that makes the list
    // run as a command, {2} the line's number where its words are given
    {Phrase::carrierRunByFunctionOnLine,
     {"shellRefusal.carrier.runByFunctionOnLine",
      "{0} is given to the function {1} on line {2}, and the function {1} runs its arguments as a command",
      "{0} {2}. sat\u0131rda {1} i\u015flevine verilir ve {1} i\u015flevi arg\u00fcmanlar\u0131n\u0131 komut "
      "olarak \u00e7al\u0131\u015ft\u0131r\u0131r"}},
    {Phrase::carrierRunByFunction,
     {"shellRefusal.carrier.runByFunction",
      "{0} is given to the function {1}, and the function {1} runs its arguments as a command",
      "{0} {1} i\u015flevine verilir ve {1} i\u015flevi arg\u00fcmanlar\u0131n\u0131 komut olarak "
      "\u00e7al\u0131\u015ft\u0131r\u0131r"}},
    {Phrase::carrierRunAsArrayOnLine,
     {"shellRefusal.carrier.runAsArrayOnLine",
      "{0} is put into the array {1} on line {2}, and the array {1} is run as a command",
      "{0} {2}. sat\u0131rda {1} dizisine konur ve {1} dizisi komut olarak "
      "\u00e7al\u0131\u015ft\u0131r\u0131l\u0131r"}},
    {Phrase::carrierRunAsArray,
     {"shellRefusal.carrier.runAsArray", "{0} is put into the array {1}, and the array {1} is run as a command",
      "{0} {1} dizisine konur ve {1} dizisi komut olarak \u00e7al\u0131\u015ft\u0131r\u0131l\u0131r"}},
    {Phrase::carrierRunAsListOnLine,
     {"shellRefusal.carrier.runAsListOnLine",
      "{0} is made one of the positional parameters by {1} on line {2}, and they are run as a command",
      "{0} {2}. sat\u0131rda {1} ile konumsal parametrelerden biri olur ve bunlar komut olarak "
      "\u00e7al\u0131\u015ft\u0131r\u0131l\u0131r"}},
    {Phrase::carrierRunAsList,
     {"shellRefusal.carrier.runAsList",
      "{0} is made one of the positional parameters by {1}, and they are run as a command",
      "{0} {1} ile konumsal parametrelerden biri olur ve bunlar komut olarak "
      "\u00e7al\u0131\u015ft\u0131r\u0131l\u0131r"}},
    // {0} how the value went so far, {1} the next step or what the place does
    {Phrase::joinThen, {"shellRefusal.join.then", "{0}, then {1}", "{0}, sonra {1}"}},
    {Phrase::joinAnd, {"shellRefusal.join.and", "{0}, and {1}", "{0} ve {1}"}},
    {Phrase::joinAndThere, {"shellRefusal.join.andThere", "{0}, and there {1}", "{0} ve orada {1}"}},
    // {0} the option, {1} the program
    {Phrase::whyUnreadOption,
     {"shellRefusal.why.unread.option",
      "the check does not read the option {0} of {1}, so what {1} does with it is not known",
      "denetim {1} komutunun {0} se\u00e7ene\u011fini okumaz, bu y\u00fczden {1} komutunun onunla ne "
      "yapaca\u011f\u0131 bilinmez"}},
    // {0} the program and its subcommand
    {Phrase::whyUnreadSubcommand,
     {"shellRefusal.why.unread.subcommand",
      "the check does not read the options of {0}, so what it does with it is not known",
      "denetim {0} komutunun se\u00e7eneklerini okumaz, bu y\u00fczden onunla ne yapaca\u011f\u0131 bilinmez"}},
    // {0} the program
    {Phrase::whyUnreadComputedWord,
     {"shellRefusal.why.unread.computedWord",
      "a word where {0} reads its options or its subcommand is computed when the script runs (or written by the value "
      "itself), so which option or subcommand gets it is not known",
      "{0} komutunun se\u00e7eneklerini ya da alt komutunu okudu\u011fu bir s\u00f6zc\u00fck betik "
      "\u00e7al\u0131\u015f\u0131rken hesaplan\u0131r (ya da de\u011ferin kendisince yaz\u0131l\u0131r), bu "
      "y\u00fczden onu hangi se\u00e7ene\u011fin ya da alt komutun alaca\u011f\u0131 bilinmez"}},
    // {0} the program
    {Phrase::whyUnreadShiftingWords,
     {"shellRefusal.why.unread.shiftingWords",
      "a word of {0} before it may become no word or several when the script runs, so which of its words it becomes is "
      "not known",
      "{0} komutunun ondan \u00f6nceki bir s\u00f6zc\u00fc\u011f\u00fc betik \u00e7al\u0131\u015f\u0131rken hi\u00e7 "
      "s\u00f6zc\u00fck ya da birka\u00e7 s\u00f6zc\u00fck olabilir, bu y\u00fczden de\u011ferin komutun hangi "
      "s\u00f6zc\u00fc\u011f\u00fc olaca\u011f\u0131 bilinmez"}},
    {Phrase::whyUnreadComputedName,
     {"shellRefusal.why.unread.computedName",
      "the name of the variable it is stored into is computed when the script runs, and the shell evaluates or runs "
      "some variables",
      "sakland\u0131\u011f\u0131 de\u011fi\u015fkenin ad\u0131 betik \u00e7al\u0131\u015f\u0131rken hesaplan\u0131r ve "
      "kabuk baz\u0131 de\u011fi\u015fkenleri de\u011ferlendirir ya da \u00e7al\u0131\u015ft\u0131r\u0131r"}},
    // {0} the program, {1} the module or call
    {Phrase::whyUnreadModule,
     {"shellRefusal.why.unread.module",
      "the check does not read what the code given to {0} does with it: the code uses {1}, which is on no list of "
      "modules and calls known to run no command",
      "denetim {0} program\u0131na verilen kodun onunla ne yapt\u0131\u011f\u0131n\u0131 okumaz: kod, komut "
      "\u00e7al\u0131\u015ft\u0131rmad\u0131\u011f\u0131 bilinen mod\u00fcl ve \u00e7a\u011fr\u0131lar\u0131n "
      "hi\u00e7bir listesinde bulunmayan {1} kullan\u0131r"}},
    // {0} the alias
    {Phrase::whyUnreadAliasChain,
     {"shellRefusal.why.unread.aliasChain", "the alias {0} leads through more aliases than the check follows",
      "{0} takma ad\u0131, denetimin izledi\u011finden daha \u00e7ok takma ad \u00fczerinden ilerler"}},
    // {0} the name reference
    {Phrase::whyUnreadReferenceChain,
     {"shellRefusal.why.unread.referenceChain",
      "the name reference {0} leads through more name references than the check follows",
      "{0} ad ba\u015fvurusu, denetimin izledi\u011finden daha \u00e7ok ad ba\u015fvurusu \u00fczerinden ilerler"}},
    {Phrase::whyUnreadDepth,
     {"shellRefusal.why.unread.readingDepth",
      "it is read again as code more times over than the check reads (code read again inside code read again, or "
      "shells started inside shells)",
      "denetimin okudu\u011fundan daha \u00e7ok kez yeniden kod olarak okunur (yeniden okunan kodun i\u00e7inde "
      "yeniden okunan kod ya da kabuklar\u0131n i\u00e7inde ba\u015flat\u0131lan kabuklar)"}},
    {Phrase::whyUnreadBuiltLines,
     {"shellRefusal.why.unread.builtLines",
      "the command lines the script builds when it runs keep changing past what the check follows",
      "beti\u011fin \u00e7al\u0131\u015f\u0131rken kurdu\u011fu komut sat\u0131rlar\u0131, denetimin "
      "izleyebildi\u011finin \u00f6tesinde de\u011fi\u015fmeyi s\u00fcrd\u00fcr\u00fcr"}},
    {Phrase::whyUnreadFrame,
     {"shellRefusal.why.unread.frame", "the check does not read the form of the shell's syntax it stands in",
      "denetim, i\u00e7inde durdu\u011fu kabuk s\u00f6zdizimi bi\u00e7imini okumaz"}},
    // {0} the command that reads the code again
    {Phrase::whyUnreadComputedCode,
     {"shellRefusal.why.unread.computedCode",
      "{0} reads code again that is computed in part when the script runs, so where that code puts it is not known",
      "{0} k\u0131smen betik \u00e7al\u0131\u015f\u0131rken hesaplanan kodu yeniden okur, bu y\u00fczden o kodun onu "
      "nereye koyaca\u011f\u0131 bilinmez"}},
    // {0} the form of the use
    {Phrase::whyUnreadParameterUse,
     {"shellRefusal.why.unread.parameterUse",
      "the code a shell reads again uses it as {0}, a form the check does not follow",
      "bir kabu\u011fun yeniden okudu\u011fu kod onu, denetimin izlemedi\u011fi {0} bi\u00e7iminde kullan\u0131r"}},
    // {0} the option
    {Phrase::insteadUnreadOption,
     {"shellRefusal.instead.unread.option",
      "Instead, leave the option {0} out of the command that gets the value, or give the value to another command.",
      "Bunun yerine, {0} se\u00e7ene\u011fini de\u011feri alan komuttan \u00e7\u0131kar\u0131n ya da de\u011feri "
      "ba\u015fka bir komuta verin."}},
    {Phrase::insteadUnreadSubcommand,
     {"shellRefusal.instead.unread.subcommand",
      "Instead, give the value to another command, one whose options the check reads.",
      "Bunun yerine, de\u011feri se\u00e7eneklerini denetimin okudu\u011fu ba\u015fka bir komuta verin."}},
    {Phrase::insteadUnreadComputedWord,
     {"shellRefusal.instead.unread.computedWord",
      "Instead, write the options and the subcommand out in the script, and give the value after them.",
      "Bunun yerine, se\u00e7enekleri ve alt komutu betikte a\u00e7\u0131k\u00e7a yaz\u0131n ve de\u011feri onlardan "
      "sonra verin."}},
    // {0} a word in double quotes, {1} the same word without them
    {Phrase::insteadUnreadShiftingWords,
     {"shellRefusal.instead.unread.shiftingWords",
      "Instead, put each word before it that the shell expands in double quotes ({0} rather than {1}), so that it "
      "stays one word.",
      "Bunun yerine, ondan \u00f6nce kabu\u011fun a\u00e7t\u0131\u011f\u0131 her s\u00f6zc\u00fc\u011f\u00fc \u00e7ift "
      "t\u0131rnak i\u00e7ine al\u0131n ({1} yerine {0}); b\u00f6ylece tek s\u00f6zc\u00fck kal\u0131r."}},
    {Phrase::insteadUnreadComputedName,
     {"shellRefusal.instead.unread.computedName", "Instead, write the variable's name out in the script.",
      "Bunun yerine, de\u011fi\u015fkenin ad\u0131n\u0131 betikte a\u00e7\u0131k\u00e7a yaz\u0131n."}},
    {Phrase::insteadUnreadModule,
     {"shellRefusal.instead.unread.module",
      "Instead, give the value to code that uses only modules and calls the check knows, and do the rest in code that "
      "is not given it.",
      "Bunun yerine, de\u011feri yaln\u0131zca denetimin bildi\u011fi mod\u00fclleri ve \u00e7a\u011fr\u0131lar\u0131 "
      "kullanan bir koda verin; gerisini de\u011feri almayan bir kodda yap\u0131n."}},
    {Phrase::insteadUnreadAliasChain,
     {"shellRefusal.instead.unread.aliasChain", "Instead, define the alias with the command it stands for.",
      "Bunun yerine, takma ad\u0131 temsil etti\u011fi komutla tan\u0131mlay\u0131n."}},
    {Phrase::insteadUnreadReferenceChain,
     {"shellRefusal.instead.unread.referenceChain", "Instead, refer to the variable it stands for directly.",
      "Bunun yerine, temsil etti\u011fi de\u011fi\u015fkene do\u011frudan ba\u015fvurun."}},
    // {0} an inner script given the value as an argument
    {Phrase::insteadUnreadDepth,
     {"shellRefusal.instead.unread.readingDepth",
      "Instead, have it read again fewer times over: give it to the inner script as an argument, as in {0}.",
      "Bunun yerine, daha az kez yeniden okutun: i\u00e7 beti\u011fe arg\u00fcman olarak verin, {0} "
      "\u00f6rne\u011findeki gibi."}},
    {Phrase::insteadUnreadBuiltLines,
     {"shellRefusal.instead.unread.builtLines", "Instead, write the command line out in the script.",
      "Bunun yerine, komut sat\u0131r\u0131n\u0131 betikte a\u00e7\u0131k\u00e7a yaz\u0131n."}},
    // {0} the plain reference
    {Phrase::insteadUnreadParameterUse,
     {"shellRefusal.instead.unread.parameterUse",
      "Instead, use it there only as a plain reference in double quotes, {0}.",
      "Bunun yerine, orada onu yaln\u0131zca \u00e7ift t\u0131rnak i\u00e7inde d\u00fcz bir ba\u015fvuru olarak "
      "kullan\u0131n: {0}."}},
}};

// Runs while compiling and fails the build on a misplaced, missing or repeated row. The comparison
// of keys is quadratic, which costs nothing when the program runs.
constexpr bool tableInOrder() {
  for (std::size_t k = 0; k < table.size(); ++k) {
    // If the row of headUsed (5) were left out, headWithLine (6) would stand at index 5 and fail
    // here. Leaving out the last row is caught too: the array's final element is then
    // value-initialised, and its phrase is 0, not its index. A row too many does not compile at
    // all.
    if (static_cast<std::size_t>(table[k].phrase) != k) return false;
    // Comparing with the earlier rows is enough, since each pair is met once, when k reaches the
    // later of the two. Two phrases under one key could not be told apart by a lookup that goes by
    // key.
    for (std::size_t j = 0; j < k; ++j)
      if (table[j].text.key == table[k].text.key) return false;
  }
  return true;
}
// The unchecked index in shellRefusalPhrase() rests on this assertion. Without it, a row in the
// wrong place would silently give the wrong wording.
static_assert(tableInOrder(), "each phrase stands at its place in the table, under a key of its own");

// The phrase's template in `language` with its arguments put in, in one pass
// over the template: an argument is copied as it is, so that text of the
// script that reads "{1}" is never taken for an argument.
std::string shellRefusalPhrase(Phrase phrase, tarnkit::TarnLanguage language,
                               std::initializer_list<std::string_view> arguments = {}) {
  // Indexing is in range for each phrase except count, and the reference stays valid because the
  // table lives as long as the program.
  const FlowShellRefusalPhrase& p = table[static_cast<std::size_t>(phrase)].text;
  // The argument order here is English, Turkish, key, while the table's rows begin with the key.
  // What comes back is still a template, with its {0}, {1} marks not yet filled.
  const std::string pattern = tarnkit::tarnText(p.en, p.tr, p.key, language);
  // Copied into a vector because an initializer_list has no operator[]. The copy holds views, not
  // text: the callers' temporary strings live until the end of the full expression that makes the
  // call, and the result is built before then.
  const std::vector<std::string_view> given(arguments);
  std::string out;
  // An estimate of 32 characters an argument, to save some growth. Longer arguments, such as a
  // nested phrase, still fit because the string grows as needed.
  out.reserve(pattern.size() + 32 * given.size());
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    // A brace starts an argument only if a closing brace follows and nothing but a valid number
    // lies between. Otherwise the brace is copied as ordinary text and the scan goes on with the
    // next character.
    if (pattern[i] == '{') {
      const std::size_t close = pattern.find('}', i + 1);
      std::size_t index = 0;
      const char* first = pattern.data() + i + 1;
      // With no closing brace the range is made empty, so from_chars reports an error instead of
      // reading beyond the template. This also holds for a brace that is the template's last
      // character.
      const char* last = pattern.data() + (close == std::string::npos ? i + 1 : close);
      const auto [end, error] = std::from_chars(first, last, index);
      // Three near misses are left as written: "{}" has no digits, "{1x}" does not end where the
      // number ends, and "{2}" with two arguments given is out of range. A template asking for
      // more than it is given thus shows its mark in the result instead of reading outside the
      // vector.
      if (close != std::string::npos && close > i + 1 && error == std::errc() && end == last && index < given.size()) {
        out.append(given[index]);
        // Moves to the closing brace, and the loop's increment steps past it. The argument just
        // appended is not scanned, so "{0}, then {1}" given "x{1}" and "y" becomes "x{1}, then y".
        i = close;
        continue;
      }
    }
    out.push_back(pattern[i]);
  }
  return out;
}

// Marks the text as code for the reader. The text itself goes in unchanged, between one backquote
// on each side.
std::string shellRefusalCode(std::string_view text) { return "`" + std::string(text) + "`"; }

// A shell's "-c" script, when the value stands in it: the command's words end
// with the shell's name and an option cluster holding "c".
// Whether `command` (words joined by blanks) begins with a program that
// sends a command line to a shell elsewhere (ssh HOST, su -c): that shell
// sees no variable of the script, and a "$1" after the line is no argument
// of its code.
bool shellRefusalSentElsewhere(const std::string& command) {
  // The first word. With no blank in the command, find gives npos and substr returns the whole
  // string, so a single word needs no case of its own.
  std::string first = command.substr(0, command.find(' '));
  // Drops the directory: "/usr/bin/ssh" becomes "ssh". Without a slash, npos + 1 wraps to 0 and
  // the word is kept whole, so the addition is deliberate and must stay unsigned.
  first = first.substr(first.find_last_of('/') + 1);
  // The pointer is null when the table knows no such program, which counts as not sent elsewhere.
  // It has to be tested before kind is read.
  const FlowShellProgram* program = flowShellProgram(first, FlowShellFamily::sh);
  return program && program->kind == FlowShellProgramKind::runner;
}

// Decides by the last word of the command. "bash -c" and "bash -ec" pass; "bash -e" has no c, and
// "bash --rcfile" has one but its second dash is not among the accepted letters. The last word
// matters because the script text would come right after it.
bool shellRefusalInShellScript(const std::string& command) {
  const std::size_t blank = command.find_last_of(' ');
  // A single word cannot be a program followed by an option, so it is turned down before the last
  // word is cut out.
  if (blank == std::string::npos) return false;
  const std::string last = command.substr(blank + 1);
  // The size test keeps out a lone "-", and the search from position 1 skips the leading dash. One
  // letter outside the list fails the whole cluster.
  return last.size() > 1 && last.front() == '-' && last.find('c') != std::string::npos &&
         last.find_first_not_of("abcefhiklmnorsuvx", 1) == std::string::npos;
}

// The words of one refusal in one language.
class ShellRefusalComposer {
 public:
  // Keeps a reference to the refusal and copies none of it, so the refusal must outlive the
  // composer. The placeholder is put back in its double braces once here, since the head and many
  // samples of advice show it.
  ShellRefusalComposer(const ShellRefusal& refusal, tarnkit::TarnLanguage language)
      : e_(refusal), language_(language), placeholder_("{{" + refusal.expression + "}}") {}

  std::string sentence() const {
    // Here-documents are answered before anything else. For them the source, the carriers and the
    // command are not read: the reason needs just the delimiter, and the advice is the same for
    // each.
    if (e_.place == ShellRefusal::Place::hereDocument) {
      // The advice shows EOF as a sample, not the refused delimiter, which appears in the reason
      // instead. The unquoted form must come first, because the template calls it {0} and the
      // quoted one {1}; the Turkish text prints them the other way round.
      return say(
          Phrase::sentenceWithoutTaken,
          {head(Phrase::headPlacedOnLine, Phrase::headPlaced), say(Phrase::whyHereDocument, {e_.hereDocumentDelimiter}),
           say(Phrase::insteadHereDocument, {shellRefusalCode("<<EOF"), shellRefusalCode("<<'EOF'")})});
    }
    // The order follows the template: {0} head, {1} reason, {2} accepted values, {3} advice. Each
    // is already a finished text, and because arguments are not scanned again, the braces of a
    // placeholder pass unharmed through this and each outer level.
    return say(Phrase::sentence, {head(Phrase::headUsedOnLine, Phrase::headUsed), why(), taken(), instead()});
  }

 private:
  using Place = ShellRefusal::Place;
  using Source = ShellRefusal::Source;
  using Carrier = ShellRefusal::Carrier;
  using Unread = ShellRefusal::Unread;

  // Fixes the language for the whole sentence, so that nested phrases cannot end up in another
  // language than the one around them.
  std::string say(Phrase phrase, std::initializer_list<std::string_view> arguments = {}) const {
    return shellRefusalPhrase(phrase, language_, arguments);
  }

  // Where the value stands: the placeholder, the line, and the line as written.
  std::string head(Phrase onLine, Phrase inScript) const {
    std::string text =
        e_.line > 0 ? say(onLine, {placeholder_, std::to_string(e_.line)}) : say(inScript, {placeholder_});
    // An empty line text is left out altogether, as the template would otherwise end the head with
    // a comma and an empty pair of backquotes.
    return e_.lineText.empty() ? text : say(Phrase::headWithLine, {text, shellRefusalCode(e_.lineText)});
  }

  // An empty command becomes an ellipsis, so that the reason still has a visible subject.
  std::string command() const { return shellRefusalCode(e_.command.empty() ? "\u2026" : e_.command); }

  // The startup variable's shell and name, from "bash BASH_ENV".
  std::string startupShell() const { return e_.command.substr(0, e_.command.find(' ')); }
  // The part after the first blank. For a command without a blank, both this and startupShell()
  // return the whole command, so neither yields an empty name for a single word.
  std::string startupVariable() const {
    const std::size_t blank = e_.command.find(' ');
    return blank == std::string::npos ? e_.command : e_.command.substr(blank + 1);
  }

  // What the place does with `object`.
  std::string verb(const std::string& object) const {
    // Says what happens to the object without naming who does it; deciding() adds that. The switch
    // in taken() and the one in instead() go by the same place, so a new place needs a look at all
    // three.
    switch (e_.place) {
      case Place::arithmetic: return say(Phrase::verbArithmetic, {object});
      case Place::resourceLimit: return say(Phrase::verbResourceLimit, {object});
      case Place::variableName: return say(Phrase::verbVariableName, {object});
      // Place::command means code that is read again, as eval does, and not a value run as a
      // program. The latter is the default branch, which says "runs ... as a command".
      case Place::command: return say(Phrase::verbCode, {object});
      case Place::option: return say(Phrase::verbOption, {object, shellRefusalCode("-")});
      case Place::openedFile: return say(Phrase::verbOpenedFile, {object, shellRefusalCode("|")});
      case Place::remoteFile:
        // The two signs go together: a colon counts when it stands before any slash. "host:file"
        // therefore matches, while "./a:b" does not, because its slash comes first.
        return say(Phrase::verbRemoteFile, {object, shellRefusalCode(":"), shellRefusalCode("/")});
      default: return say(Phrase::verbCommand, {object});
    }
  }

  // Who does what with `object`, the value or what carried it there.
  std::string deciding(const std::string& object) const {
    // Turns the source into a full clause. The object is passed in because the value may arrive
    // under another name, such as a variable's; sources whose wording is fixed do not use it.
    switch (e_.source) {
      case Source::command: return say(Phrase::whyCommand, {command(), verb(object)});
      case Source::assignment: return say(Phrase::whyAssignment, {command(), verb(object)});
      case Source::commandName: return say(Phrase::whyCommandName);
      case Source::hereDocumentReader: return say(Phrase::whyHereDocumentReader, {command(), verb(object)});
      case Source::pipeline: return say(Phrase::whyPipeline, {command(), verb(object)});
      case Source::arithmetic:
        // When the place is arithmetic too, verb() would give "the arithmetic around it evaluates
        // it as arithmetic". A phrase of its own avoids saying it twice; other places inside
        // arithmetic still use their verb.
        return e_.place == Place::arithmetic ? say(Phrase::whyArithmeticEvaluates, {object})
                                             : say(Phrase::whyArithmetic, {verb(object)});
      case Source::parameterExpansion: return say(Phrase::whyParameterExpansion, {command(), verb(object)});
      case Source::globQualifier: return say(Phrase::whyGlobQualifier, {command(), verb(object)});
      case Source::unsureReading: return say(Phrase::whyUnsureReading);
      case Source::alias: return say(Phrase::whyAlias);
      case Source::shellOption: return say(Phrase::whyShellOption);
      // The command holds two words here, the shell and its startup variable, so it is taken apart
      // instead of being quoted whole. The object is that variable, or whatever the last carrier
      // left.
      case Source::startup: return say(Phrase::whyStartup, {startupShell(), object});
      case Source::unread: return unreadWhy();
    }
    // Reached when the source matches no case. The switch has no default, so a compiler that warns
    // about unhandled enumerators can point here when a source is added.
    return {};
  }

  // One step of the way: `carried` goes on through `c`.
  std::string step(const Carrier& c, const std::string& carried) const {
    const std::string name = shellRefusalCode(c.name);
    const std::string line = std::to_string(c.line);
    // Chooses between the two phrases of a pair by whether the carrier has a line. It captures the
    // locals by reference and is called before step() returns, so they are still alive.
    auto onLine = [&](Phrase withLine, Phrase without) {
      return c.line > 0 ? say(withLine, {carried, name, line}) : say(without, {carried, name});
    };
    switch (c.kind) {
      case Carrier::Kind::variable: return onLine(Phrase::carrierVariableOnLine, Phrase::carrierVariable);
      case Carrier::Kind::output: return onLine(Phrase::carrierOutputOnLine, Phrase::carrierOutput);
      case Carrier::Kind::argument:
        // A shell's script is named with its option ("sh -c"), a function by its name alone.
        return c.name.find(' ') != std::string::npos
                   ? onLine(Phrase::carrierScriptArgumentOnLine, Phrase::carrierScriptArgument)
                   : onLine(Phrase::carrierFunctionArgumentOnLine, Phrase::carrierFunctionArgument);
      case Carrier::Kind::environment: return onLine(Phrase::carrierEnvironmentOnLine, Phrase::carrierEnvironment);
      case Carrier::Kind::input: return onLine(Phrase::carrierInputOnLine, Phrase::carrierInput);
      // The name is passed as {0}, and `carried` is not used: the phrase calls the value "it" by
      // itself. Going through onLine would put the carried text where the variable's name belongs.
      case Carrier::Kind::stepVariable: return say(Phrase::carrierStepVariable, {c.name});
      case Carrier::Kind::runByFunction:
        return onLine(Phrase::carrierRunByFunctionOnLine, Phrase::carrierRunByFunction);
      case Carrier::Kind::runAsArray: return onLine(Phrase::carrierRunAsArrayOnLine, Phrase::carrierRunAsArray);
      case Carrier::Kind::runAsList: return onLine(Phrase::carrierRunAsListOnLine, Phrase::carrierRunAsList);
    }
    // As in deciding(), this serves a kind that no case covers; the clause would then be empty.
    return {};
  }

  // What `c` hands on, as the subject of the next step and as what the place is given.
  std::string subjectAfter(const Carrier& c) const {
    // A variable or an environment entry is named in the next step, and output is tied to its
    // program. The remaining kinds pass the value on without a new name for it, so "it" is enough.
    switch (c.kind) {
      case Carrier::Kind::variable:
      case Carrier::Kind::environment: return shellRefusalCode(c.name);
      case Carrier::Kind::output: return say(Phrase::carriedOutput, {shellRefusalCode(c.name)});
      default: return say(Phrase::carriedIt);
    }
  }
  // Must treat the kinds as subjectAfter() does, or the last clause would speak of something else
  // than the step before it. It stays a separate method because the object needs its own Turkish
  // forms.
  std::string objectAfter(const Carrier& c) const {
    switch (c.kind) {
      case Carrier::Kind::variable:
      case Carrier::Kind::environment: return say(Phrase::objectVariable, {shellRefusalCode(c.name)});
      case Carrier::Kind::output: return say(Phrase::objectOutput, {shellRefusalCode(c.name)});
      default: return say(Phrase::objectIt);
    }
  }

  // How the value went from the placeholder to the place, then who does what there.
  std::string why() const {
    // With no carriers the value stands in the place itself and is simply "it". A startup refusal
    // names its variable instead, giving "bash reads BASH_ENV again as shell code when it starts"
    // for the command "bash BASH_ENV".
    if (e_.carriers.empty()) {
      return deciding(e_.source == Source::startup ? say(Phrase::objectVariable, {startupVariable()})
                                                   : say(Phrase::objectIt));
    }
    std::string way;
    // The first subject is the value itself; from the second step on it is what the previous
    // carrier left.
    std::string carried = say(Phrase::carriedValue);
    for (const Carrier& c : e_.carriers) {
      way = way.empty() ? step(c, carried) : say(Phrase::joinThen, {way, step(c, carried)});
      // Has to come after step(), which needs the subject as it was before this carrier.
      carried = subjectAfter(c);
    }
    // back() is valid because an empty list has already returned above.
    const Carrier& last = e_.carriers.back();
    // After these kinds the rest happens within what took the value: a script, a function or a
    // list that is run. Hence "it is given to the function f as an argument, and there eval reads
    // it again as shell code". The other kinds are joined with a plain "and".
    const bool there = last.kind == Carrier::Kind::argument || last.kind == Carrier::Kind::runByFunction ||
                       last.kind == Carrier::Kind::runAsArray || last.kind == Carrier::Kind::runAsList;
    return say(there ? Phrase::joinAndThere : Phrase::joinAnd, {way, deciding(objectAfter(last))});
  }

  // What the check does not read there, and what to write instead.
  std::string unreadWhy() const {
    // This local hides the method command() for the rest of the body, so `command` below is a
    // string and is passed without parentheses.
    const std::string command = shellRefusalCode(e_.command);
    switch (e_.unread) {
      // The detail is read for three reasons and means something different in each: the option
      // here, the module or call for "module", and the form of the use for "parameterUse". The
      // other reasons do without it.
      case Unread::option: return say(Phrase::whyUnreadOption, {shellRefusalCode(e_.detail), command});
      case Unread::subcommand: return say(Phrase::whyUnreadSubcommand, {command});
      case Unread::computedWord: return say(Phrase::whyUnreadComputedWord, {command});
      case Unread::shiftingWords: return say(Phrase::whyUnreadShiftingWords, {command});
      // Borrows the wording kept with the ordinary reasons. "rounds" below does the same, so an
      // edit to either phrase shows in unread refusals.
      case Unread::commandName: return say(Phrase::whyUnsureCommandName, {command});
      case Unread::computedName: return say(Phrase::whyUnreadComputedName);
      case Unread::module: return say(Phrase::whyUnreadModule, {command, shellRefusalCode(e_.detail)});
      case Unread::aliasChain: return say(Phrase::whyUnreadAliasChain, {command});
      case Unread::referenceChain: return say(Phrase::whyUnreadReferenceChain, {command});
      case Unread::readingDepth: return say(Phrase::whyUnreadDepth);
      case Unread::rounds: return say(Phrase::whyUnfollowed);
      case Unread::builtLines: return say(Phrase::whyUnreadBuiltLines);
      case Unread::frame: return say(Phrase::whyUnreadFrame);
      case Unread::computedCode: return say(Phrase::whyUnreadComputedCode, {command});
      case Unread::parameterUse: return say(Phrase::whyUnreadParameterUse, {shellRefusalCode(e_.detail)});
    }
    // An unread value without a case is explained as a syntax form that the check does not read.
    // unreadInstead() ends on the advice it gives for that same reason, so the two halves of the
    // sentence still fit together.
    return say(Phrase::whyUnreadFrame);
  }

  // Must cover the same unread values as unreadWhy(), since the two texts appear side by side in
  // one sentence.
  std::string unreadInstead() const {
    switch (e_.unread) {
      case Unread::option: return say(Phrase::insteadUnreadOption, {shellRefusalCode(e_.detail)});
      case Unread::subcommand: return say(Phrase::insteadUnreadSubcommand);
      case Unread::computedWord: return say(Phrase::insteadUnreadComputedWord);
      case Unread::shiftingWords:
        // The quoted word is {0} and the bare one {1}. The Turkish template prints {1} first, so
        // the order of this list follows the numbers and not the order of reading.
        return say(Phrase::insteadUnreadShiftingWords, {shellRefusalCode("\"$v\""), shellRefusalCode("$v")});
      case Unread::commandName:
        // Two ways out: the value as an operand after a fixed name, or the value compared in a
        // case statement, where it selects a written command and is not run itself. instead()
        // gives the same pair as its last resort.
        return say(Phrase::insteadCommand, {shellRefusalCode("mytool -- " + placeholder_),
                                            shellRefusalCode("case " + placeholder_ + " in start) \u2026 ;; esac")});
      case Unread::computedName: return say(Phrase::insteadUnreadComputedName);
      case Unread::module: return say(Phrase::insteadUnreadModule);
      case Unread::aliasChain: return say(Phrase::insteadUnreadAliasChain);
      case Unread::referenceChain: return say(Phrase::insteadUnreadReferenceChain);
      case Unread::readingDepth:
        // The word after a -c script becomes $0, so the extra "sh" fills that spot and the
        // placeholder arrives as $1. Without it the value would be $0, and "$1" would be empty.
        return say(Phrase::insteadUnreadDepth, {shellRefusalCode("sh -c '\u2026 \"$1\"' sh " + placeholder_)});
      case Unread::rounds: return say(Phrase::insteadUnfollowed);
      case Unread::builtLines: return say(Phrase::insteadUnreadBuiltLines);
      case Unread::frame:
      // Neither reason points to one word that could be rewritten, so both get the general way
      // out, a variable set on a line of its own.
      case Unread::computedCode: return throughVariable();
      case Unread::parameterUse: return say(Phrase::insteadUnreadParameterUse, {shellRefusalCode("\"$1\"")});
    }
    return throughVariable();
  }

  // The sample is fixed apart from the placeholder and does not show the refused command. The
  // single quotes keep $value unexpanded until the trap runs; then the inner double quotes hold it
  // to one word, and the shell does not read its content as code. The "--" stops rm from taking it
  // as an option.
  std::string throughVariable() const {
    return say(Phrase::insteadThroughVariable,
               {shellRefusalCode("value=" + placeholder_), shellRefusalCode("\"$value\""),
                shellRefusalCode("trap 'rm -f -- \"$value\"' EXIT")});
  }

  std::string taken() const {
    // States the accepted values for the place alone; the source plays no part, so an unread or
    // startup refusal gets the line for its place as well.
    switch (e_.place) {
      case Place::arithmetic: return say(Phrase::takenArithmetic);
      case Place::resourceLimit: return say(Phrase::takenResourceLimit);
      case Place::variableName: return say(Phrase::takenVariableName);
      case Place::command: return say(Phrase::takenCode);
      // The sign given here must be the one that verb() names for the same place. The two signs
      // for remote files below follow the same rule.
      case Place::option: return say(Phrase::takenOption, {shellRefusalCode("-")});
      case Place::openedFile: return say(Phrase::takenOpenedFile);
      case Place::remoteFile: return say(Phrase::takenRemoteFile, {shellRefusalCode(":"), shellRefusalCode("/")});
      // Places with no rule of their own accept just the empty value. These are the ones that
      // verb() describes as running the value as a command.
      default: return say(Phrase::takenNone);
    }
  }

  // The command before the value with --force-local after its name.
  std::string withForceLocal() const {
    // The command is a usable start for a sample when the source is a command and it is not empty.
    // With other sources it may hold an assignment, an expansion or a whole pipeline, so a fixed
    // tar command stands in.
    if (e_.command.empty() || e_.source != Source::command) return "tar --force-local -cf";
    const std::size_t blank = e_.command.find(' ');
    if (blank == std::string::npos) return e_.command + " --force-local";
    // "tar -xf" becomes "tar --force-local -xf"; the second substr keeps the blank. The option
    // goes after the name and not at the end, because the value follows as the operand of the last
    // word, and "-xf --force-local" would make the option the archive's name.
    return e_.command.substr(0, blank) + " --force-local" + e_.command.substr(blank);
  }

  // Three patterns stop the script: the empty value, a leading digit, and a character other than a
  // letter, digit or underscore. So "my_var" goes on, while "2x" and "a b" exit with 1.
  std::string nameCheck() const {
    return shellRefusalCode("name=" + placeholder_ + "; case $name in ''|[0-9]*|*[!A-Za-z0-9_]*) exit 1;; esac");
  }

  // The source is asked first where it settles the advice, then the place, and in the default
  // branch the source again. Moving the first two tests below the switch would let a place answer
  // for refusals that have nothing to do with it.
  std::string instead() const {
    if (e_.source == Source::startup) return say(Phrase::insteadStartup, {startupVariable()});
    if (e_.source == Source::unread) return unreadInstead();
    switch (e_.place) {
      case Place::arithmetic:
        // The sample stops on an empty value or on a character that is no digit: "12" passes, "1a"
        // prints the message to standard error and exits. The message is a phrase of its own, so
        // it is translated while the code around it stays the same.
        return say(Phrase::insteadCheckNumberBeforeUse,
                   {shellRefusalCode("num=" + placeholder_ + "; case $num in ''|*[!0-9]*) echo \"" +
                                     say(Phrase::adviceNotANumber) + ": $num\" >&2; exit 1;; esac"),
                    shellRefusalCode("$num")});
      case Place::resourceLimit:
        // "unlimited" must be the first pattern. A case statement takes the first match, and since
        // the word has characters that are no digits, the second pattern would otherwise make the
        // script exit.
        return say(Phrase::insteadCheckNumber,
                   {shellRefusalCode("num=" + placeholder_ + "; case $num in unlimited) ;; ''|*[!0-9]*) exit 1;; esac"),
                    shellRefusalCode("\"$num\"")});
      case Place::variableName:
        // Inside "${…}" the name is written bare, so the expansion reads a
        // copy of the variable the value names.
        if (e_.source == Source::parameterExpansion) {
          // For the name foo the shell turns the sample into eval "value=${foo}": the escaped
          // dollar sign stays literal while $name is expanded. As eval reads the name as code,
          // nameCheck() has to come before it. The last argument is "value" without a dollar sign,
          // because it replaces a name inside "${...}".
          return say(Phrase::insteadCheckNameInExpansion,
                     {nameCheck(), shellRefusalCode("eval \"value=\\${$name}\""), shellRefusalCode("value")});
        }
        return say(Phrase::insteadCheckName, {nameCheck(), shellRefusalCode("\"$name\"")});
      case Place::command:
        // Asked before the test for a shell's script, because "su -c" also ends in an option with
        // c and would pass that one. The advice there relies on arguments after the script, which
        // do not reach code sent elsewhere.
        if (e_.source == Source::command && shellRefusalSentElsewhere(e_.command)) {
          // For "ssh HOST" the sample pipes the value into ssh HOST 'value=$(cat); ... "$value"'.
          // The single quotes leave $(cat) and $value to the receiving shell, and '%s' makes
          // printf write the value as data, so a percent sign or backslash in it has no effect.
          return say(Phrase::insteadSentElsewhere,
                     {shellRefusalCode("printf '%s' " + placeholder_ + " | " + e_.command +
                                       " 'value=$(cat); \u2026 \"$value\"'")});
        }
        if (e_.source == Source::command && shellRefusalInShellScript(e_.command)) {
          // The refused command already ends in its -c option, so the script can follow directly.
          // The "sh" after it fills $0 and makes the placeholder $1, as in the advice on reading
          // depth.
          return say(Phrase::insteadShellScript,
                     {shellRefusalCode(e_.command + " '\u2026 \"$1\"' sh " + placeholder_)});
        }
        // Code that goes neither to a shell elsewhere nor to a -c script, such as a trap's, gets
        // the general advice.
        return throughVariable();
      case Place::option:
        // The parentheses around the choice are needed: without them " -- " and the placeholder
        // would be joined to the second branch alone. A command that is empty or comes from
        // another source gives way to the made-up name "mytool".
        return say(Phrase::insteadOption,
                   {shellRefusalCode("--"),
                    shellRefusalCode(
                        (e_.command.empty() || e_.source != Source::command ? std::string("mytool") : e_.command) +
                        " -- " + placeholder_)});
      case Place::remoteFile:
        // The option is shown by itself and then within a command that ends in the placeholder, so
        // the reader sees where it goes.
        return say(Phrase::insteadRemoteFile,
                   {shellRefusalCode("--force-local"), shellRefusalCode(withForceLocal() + " " + placeholder_)});
      case Place::openedFile:
        // In Perl "<<>>" opens each argument as a literal file name, so a name such as "ls |" is
        // looked for as a file and not run. The "--" ends perl's own options, and a name with a
        // leading dash still arrives as an argument.
        return say(Phrase::insteadOpenedFile,
                   {shellRefusalCode("<<>>"), shellRefusalCode("perl -e 'while (<<>>) { print }' -- " + placeholder_)});
      default:
        // The places left over have no advice of their own, so the source decides. These three are
        // problems with how the shell reads the text, where writing the command's name out would
        // not help.
        if (e_.source == Source::unsureReading) return say(Phrase::insteadUnsureReading);
        if (e_.source == Source::alias) return say(Phrase::insteadAlias);
        if (e_.source == Source::shellOption) {
          // The value is set on an earlier line so that the shell reads that line before the
          // option changes anything. Afterwards it appears in the code as a quoted reference.
          return say(Phrase::insteadShellOption,
                     {shellRefusalCode("value=" + placeholder_), shellRefusalCode("\"$value\"")});
        }
        // The last resort, for a value that would be run as a command. Both samples are fixed
        // apart from the placeholder.
        return say(Phrase::insteadCommand, {shellRefusalCode("mytool -- " + placeholder_),
                                            shellRefusalCode("case " + placeholder_ + " in start) \u2026 ;; esac")});
    }
  }

  // A reference, not a copy: a composer kept longer than its refusal would read freed memory.
  // flowShellRefusalText() avoids this by using a temporary.
  const ShellRefusal& e_;
  tarnkit::TarnLanguage language_;
  // Holds the braces as text. Since filled arguments are not scanned again, even an expression
  // that is a bare number is not mistaken for a template argument.
  std::string placeholder_;
};

}  // namespace

// Gives the texts in the table's order, without the enum values. The span points into a static
// array, so it stays valid for the rest of the program and callers need not copy it.
std::span<const FlowShellRefusalPhrase> flowShellRefusalPhrases() {
  // Built on the first call, and the language makes that initialisation run once even if several
  // threads arrive together. A separate array is needed because the table's rows also hold the
  // phrase, so the texts do not lie next to each other there.
  static const auto phrases = [] {
    std::array<FlowShellRefusalPhrase, table.size()> all{};
    for (std::size_t k = 0; k < table.size(); ++k) all[k] = table[k].text;
    return all;
  }();
  return phrases;
}

// Composes a new sentence on each call and keeps nothing between calls. The refusal is read during
// the call and not stored, so the caller may drop it afterwards.
std::string flowShellRefusalText(const FlowExecutionError::ShellPlaceholderUnsafe& refusal,
                                 tarnkit::TarnLanguage language) {
  return ShellRefusalComposer(refusal, language).sentence();
}

}  // namespace zivuzove
