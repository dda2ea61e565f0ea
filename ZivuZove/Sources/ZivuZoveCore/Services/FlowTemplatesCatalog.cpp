/*
 * Defines the built-in templates in two layers: private builders that assemble a complete
 * workflow, and public accessors that wrap each builder with its id, titles, descriptions and
 * badges. Small helpers fill in the fields the builders have in common, so a builder states only
 * its trigger, conditions and steps. An accessor stores the builder without calling it; the
 * workflow is put together when the template is instantiated. Placeholders such as {{file.name}}
 * are plain text here and nothing in this code expands them. The catalogue list and the starter
 * set both draw on the accessors.
 */
#include "ZivuZoveCore/Services/FlowTemplatesCatalog.hpp"

namespace zivuzove {

namespace {

using Kind = FlowActionKind;
using CKind = FlowConditionKind;

// Both templates of folder rules share this first badge.
constexpr const char* kAutoBadge = "Auto";
// The public echo service the clipboard template posts to until the user sets
// their own webhook.
constexpr const char* kEchoURL = "https://httpbin.org/post";

// The condition starts enabled and not negated, so a builder states only what must hold.
FlowCondition condition(CKind kind) {
  return FlowCondition{.id = platform::UUID(), .kind = std::move(kind), .negated = false, .isEnabled = true};
}

// The key is the short name by which a later step's text can refer to this one, as
// {{step.sha.output}} does for "sha", so keep keys unique within a workflow. The timeout is 30
// seconds unless given; the AI steps pass their own, 25 and 45.
FlowActionStep step(std::string key, std::string name, Kind kind, bool continueOnError, double timeout = 30) {
  return FlowActionStep::make({.id = platform::UUID(),
                               .stepKey = std::move(key),
                               .name = std::move(name),
                               .kind = std::move(kind),
                               .isEnabled = true,
                               .continueOnError = continueOnError,
                               .timeoutSeconds = timeout});
}

// Wraps the conditions in a single group without subgroups that matches in "all" mode, so a file
// rule needs both its extension and its second test to hold. The steps keep the order in which
// they are listed, and the builders depend on that order. The workflow starts enabled and not a
// favourite; the starter set passes its own values for both flags when it instantiates a template.
FlowWorkflow workflow(std::string name, std::string summary, std::string icon, FlowTrigger trigger,
                      std::vector<FlowCondition> conditions, std::vector<FlowActionStep> steps) {
  FlowWorkflow w;
  w.id = platform::UUID();
  w.name = std::move(name);
  w.summary = std::move(summary);
  w.iconSymbol = std::move(icon);
  w.isEnabled = true;
  w.isFavorite = false;
  w.trigger = std::move(trigger);
  w.conditionGroup = FlowConditionGroup{
      .id = platform::UUID(), .matchMode = FlowMatchMode::all, .conditions = std::move(conditions), .subgroups = {}};
  w.steps = std::move(steps);
  w.createdAt = platform::now();
  w.updatedAt = platform::now();
  return w;
}

// Reports only newly created entries directly in the folder. Because the watch is not recursive, a
// file that a step moves into a subfolder, such as Sorted/PDF below the watched folder, does not
// count as a new arrival there.
FlowTrigger folder(std::string path) {
  return FlowTrigger::FolderWatcher{.path = std::move(path), .recursive = false, .events = {FolderWatchEvent::created}};
}

// Both texts are templates, so they may hold placeholders for values known only during the run.
Kind notify(std::string title, std::string body) {
  return Kind::SendNotification{.titleTemplate = std::move(title), .bodyTemplate = std::move(body)};
}

// A command without a target name or payload that neither launches the other app nor brings it
// forward. A step built from this therefore depends on the app already running, which is why its
// callers let the workflow continue on error.
Kind suite(tarnkit::TarnSuiteApp app, tarnkit::TarnSuiteCommandKind command) {
  return Kind::SuiteIPC{.targetApp = app,
                        .command = command,
                        .targetName = std::nullopt,
                        .payloadTemplate = std::nullopt,
                        .launchIfNeeded = false,
                        .bringToFront = false};
}

// The folder step comes before the move because the move needs its destination to exist, and
// neither may fail without ending the run. The notification may fail, since the file is already in
// place by then. A second file of the same name is kept under a counted name instead of replacing
// the first.
FlowWorkflow buildDownloadsAutoSorter() {
  // Used by both the folder step and the move, so they cannot drift apart: ~/Downloads/report.pdf
  // gives ~/Downloads/Sorted/PDF. The extension is taken as it is apart from its case, so jpg and
  // jpeg files go to separate folders, JPG and JPEG. The trailing underscore keeps the name from
  // hiding the folder() helper called below.
  const std::string folder_ = "{{file.parent}}/Sorted/{{file.ext|upper}}";
  return workflow(
      "Downloads Auto-Sorter", "Routes new downloads into extension subfolders and tags them as Sorted.",
      "arrow.down.doc.fill", folder("~/Downloads"),
      {condition(CKind::FileExtensionIn{.extensions = {"pdf", "png", "jpg", "jpeg", "zip", "dmg", "mp4"}}),
       condition(CKind::FileSizeGreaterThan{.bytes = 1024})},
      {step("mkdir", "Create Extension Folder", Kind::FileCreateSubfolder{.pathTemplate = folder_}, false),
       step("move", "Move into Sorted Folder",
            Kind::FileMove{.destinationFolder = folder_, .conflictPolicy = FlowFileConflictPolicy::renameWithCounter},
            false),
       step("tag", "Apply Finder Tag", Kind::FileSetFinderTag{.tagName = "Sorted", .append = true}, false),
       step("notify", "Notify Sorted",
            notify("ZivuZove · Downloads Sorted", "Moved {{file.name}} into Sorted/{{file.ext|upper}}"), true)});
}

// Both conditions must hold: "Screenshot 1.png" passes, while "holiday.png" has a listed extension
// but fails the name pattern. The pattern ignores case and includes the Turkish wording. The file
// is renamed where it lies and moved afterwards, so it arrives in the archive under its final
// name.
FlowWorkflow buildScreenshotArchiver() {
  // One string for the folder step and the move. A run in March 2025 gives
  // ~/Pictures/Screenshots/2025-03, one folder level for each month.
  const std::string monthly = "~/Pictures/Screenshots/{{year}}-{{month}}";
  return workflow(
      "Screenshot Archiver", "Renames Desktop screenshots cleanly and archives them by year/month.",
      "camera.viewfinder", folder("~/Desktop"),
      {condition(CKind::FileExtensionIn{.extensions = {"png", "jpg", "jpeg"}}),
       condition(
           CKind::FileNameMatchesRegex{.pattern = "(screenshot|ekran resmi|screen shot)", .caseSensitive = false})},
      {step("rename", "Slugify Screenshot Name",
            Kind::FileRename{.template_ = "shot-{{date}}-{{file.stem|slug}}.{{file.ext|lower}}"}, false),
       step("mkdir", "Ensure Monthly Folder", Kind::FileCreateSubfolder{.pathTemplate = monthly}, false),
       step("move", "Archive Screenshot",
            Kind::FileMove{.destinationFolder = monthly, .conflictPolicy = FlowFileConflictPolicy::renameWithCounter},
            false),
       step("tag", "Tag Screenshot", Kind::FileSetFinderTag{.tagName = "Screenshot", .append = true}, false)});
}

// The AI step may fail or run past its 25 seconds without stopping the filing, so invoices are
// still sorted when no model answers. Its prompt holds only the file's name, size and the date,
// not the text of the PDF. The rename can end in a fixed ".pdf" because the first condition admits
// no other extension; widening that list means changing the rename template too.
FlowWorkflow buildPdfInvoiceOrganizer() {
  // Year and month are separate levels here, unlike the screenshot archive: March 2025 gives
  // ~/Documents/Invoices/2025/03.
  const std::string invoices = "~/Documents/Invoices/{{year}}/{{month}}";
  return workflow(
      "PDF Invoice Organizer", "Auto-classifies and files invoice PDFs by year and month.", "doc.text.fill",
      folder("~/Downloads"),
      {condition(CKind::FileExtensionIn{.extensions = {"pdf"}}),
       condition(
           CKind::FileNameMatchesRegex{.pattern = "(invoice|fatura|receipt|makbuz|bill)", .caseSensitive = false})},
      {step("ai", "AI Classify Invoice",
            Kind::LocalAI{
                .systemPrompt =
                    "Return a concise 2-4 word lowercase vendor slug (no punctuation) for this invoice filename.",
                .userPromptTemplate = "Filename: {{file.name}} ({{file.size}} bytes) dated {{date}}",
                .modelOverride = std::nullopt},
            true, 25),
       step("mkdir", "Create Invoice Folder", Kind::FileCreateSubfolder{.pathTemplate = invoices}, false),
       step("rename", "Normalize Invoice Filename", Kind::FileRename{.template_ = "{{date}}-{{file.stem|slug}}.pdf"},
            false),
       step("move", "Move to Invoices",
            Kind::FileMove{.destinationFolder = invoices, .conflictPolicy = FlowFileConflictPolicy::renameWithCounter},
            false),
       step("tag", "Tag as Finance", Kind::FileSetFinderTag{.tagName = "Finance", .append = true}, false),
       step("notify", "Notify Filed", notify("Invoice Filed", "{{file.name}} saved to Invoices/{{year}}/{{month}}"),
            true)});
}

// Has no conditions, since pressing the shortcut is the whole test. All four steps continue on
// error, so an app that does not answer does not keep the commands from reaching the others. The
// notification follows even then, and its fixed text does not tell which commands succeeded.
FlowWorkflow buildFocusModeSuiteOrchestrator() {
  using tarnkit::TarnSuiteApp;
  using tarnkit::TarnSuiteCommandKind;
  // The key code and modifiers define the shortcut, while the label only shows it: 0x1800 is
  // 0x1000 for Control plus 0x0800 for Option in Carbon's modifier bits. Change the three
  // together.
  return workflow(
      "Focus Mode Orchestrator", "Coordinates TarnRAM, TarnKill, and TarnDNS into a deep-work state.",
      "sparkles.rectangle.stack.fill",
      FlowTrigger::GlobalHotkey{.keyCode = 18, .carbonModifiers = 0x1800, .displayLabel = "⌃⌥1"}, {},
      {step("ram", "TarnRAM Smart Offload", suite(TarnSuiteApp::tarnRAM, TarnSuiteCommandKind::ramSmartOffload), true),
       step("kill", "TarnKill Sweep Frozen", suite(TarnSuiteApp::tarnKill, TarnSuiteCommandKind::killAllFrozen), true),
       step("dns", "TarnDNS Toggle Shield", suite(TarnSuiteApp::tarnDNS, TarnSuiteCommandKind::dnsToggleShield), true),
       step("notify", "Confirm Deep Focus",
            notify("ZivuZove · Deep Focus Ready", "TarnRAM, TarnKill & TarnDNS orchestrated at {{time}}."), true)});
}

// The schedule uses a daily time and no interval; with Sunday counted as day 1, days 2 to 6 are
// Monday to Friday. The checksum step must directly follow the zip step, because it reads the
// archive's path from {{prev.output}}. shasum prints the digest followed by the file name, and awk
// keeps the first field. The clipboard step refers to the digest by the key "sha", so renaming
// that key means changing its text as well.
FlowWorkflow buildDevProjectQuickBackup() {
  return workflow(
      "Dev Project Quick Backup", "Zips target path with ditto and computes SHA-256 checksum.", "archivebox.fill",
      FlowTrigger::Schedule{.intervalMinutes = std::nullopt, .dailyTime = "18:00", .weekdays = {2, 3, 4, 5, 6}}, {},
      {step("mkdir", "Create Backup Day Folder",
            Kind::FileCreateSubfolder{.pathTemplate = "~/Backups/ZivuZove/{{date}}"}, false),
       step("zip", "Create ditto Archive",
            Kind::FileZipArchive{.destinationPathTemplate =
                                     "~/Backups/ZivuZove/{{date}}/{{file.stem|slug}}-{{time}}.zip"},
            false),
       step("sha", "Compute SHA-256 Digest",
            Kind::ShellScript{.script = R"(shasum -a 256 "{{prev.output}}" | awk '{print $1}')",
                              .shellPath = "/bin/zsh",
                              .workingDirectory = std::nullopt,
                              .environment = {}},
            false),
       step("clip", "Copy Checksum to Clipboard",
            Kind::CopyToClipboard{.textTemplate = "Backup {{date}} SHA-256: {{step.sha.output}}"}, false),
       step("notify", "Notify Backup Complete",
            notify("Backup Complete", "Archive verified (SHA-256: {{prev.output}})"), true)});
}

// The AI step must succeed, because both the webhook body and the notification use its answer; it
// gets 45 seconds. The webhook may fail and the notification still shows the summary. The body is
// a raw string, so its JSON quotes need no escapes, but the sequence of a closing parenthesis and
// a double quote inside it would end the literal early.
FlowWorkflow buildClipboardWebhookAIProcessor() {
  return workflow(
      "Clipboard AI & Webhook", "Summarizes copied URLs with Local AI and forwards to a webhook.", "wand.and.stars",
      FlowTrigger::ClipboardPattern{.regexPattern = R"(https?://[^\s]+)", .caseInsensitive = true},
      {condition(CKind::TextContainsRegex{.pattern = "https?://", .caseSensitive = false})},
      {step("ai", "Summarize & Tag URL",
            Kind::LocalAI{.systemPrompt = "Classify this URL or note into a one-sentence summary with 3 hashtags.",
                          .userPromptTemplate = "{{clipboard}}",
                          .modelOverride = std::nullopt},
            false, 45),
       step("webhook", "POST to Webhook",
            Kind::HttpWebhook{
                .method = FlowHTTPMethod::post,
                .urlTemplate = kEchoURL,
                .headers = {{"Content-Type", "application/json"}},
                .bodyTemplate = R"({"url":"{{clipboard|trim}}","summary":"{{ai.output|trim}}","date":"{{date}}"})"},
            true),
       step("notify", "Notify AI Result", notify("ZivuZove · Clipboard Processed", "{{ai.output}}"), true)});
}

}  // namespace

// The title and icon here describe the template in the catalogue; the workflow's own name and icon
// come from the builder and are set separately.
const FlowWorkflowTemplate& FlowTemplatesCatalog::downloadsAutoSorter() {
  static const FlowWorkflowTemplate t({
      .id = "downloads-auto-sorter",
      .category = FlowTemplateCategory::fileRules,
      .titleEN = "Downloads Auto-Sorter by Type",
      .titleTR = "İndirilenler Otomatik Tür Sıralayıcı",
      .descriptionEN = "Watches ~/Downloads and automatically routes PDFs, images, archives, installers, and videos "
                       "into clean ~/Downloads/Sorted/<EXT> folders with Finder tags.",
      .descriptionTR = "~/Downloads klasörünü izler; PDF, görsel, arşiv, kurulum dosyası ve videoları otomatik olarak "
                       "~/Downloads/Sorted/<UZANTI> klasörlerine taşır ve etiketler.",
      .iconSymbol = "arrow.down.doc.fill",
      .badges = {kAutoBadge, "Folder Watcher", "Finder Tag"},
      .builder = buildDownloadsAutoSorter,
  });
  return t;
}

// The YYYY-MM in the descriptions, YYYY-AA in Turkish, mirrors the folder pattern in the builder.
// Change the pattern and both texts together.
const FlowWorkflowTemplate& FlowTemplatesCatalog::screenshotArchiver() {
  static const FlowWorkflowTemplate t({
      .id = "screenshot-archiver",
      .category = FlowTemplateCategory::fileRules,
      .titleEN = "Screenshot Archiver & Cleaner",
      .titleTR = "Ekran Görüntüsü Arşivleyici",
      .descriptionEN = "Detects macOS screenshots on ~/Desktop, normalizes filenames with ISO date + slug filter, and "
                       "archives them into ~/Pictures/Screenshots/YYYY-MM.",
      .descriptionTR = "~/Desktop üzerindeki macOS ekran görüntülerini yakalar, ISO tarih + slug filtresiyle yeniden "
                       "adlandırır ve ~/Pictures/Screenshots/YYYY-AA içine arşivler.",
      .iconSymbol = "camera.viewfinder",
      .badges = {kAutoBadge, "Rename |slug", "Desktop Clean"},
      .builder = buildScreenshotArchiver,
  });
  return t;
}

// As with the screenshots, both descriptions spell out the destination folder that the builder
// sets, here with a slash between year and month.
const FlowWorkflowTemplate& FlowTemplatesCatalog::pdfInvoiceOrganizer() {
  static const FlowWorkflowTemplate t({
      .id = "pdf-invoice-organizer",
      .category = FlowTemplateCategory::fileRules,
      .titleEN = "PDF Invoice Organizer",
      .titleTR = "PDF Fatura Düzenleyici",
      .descriptionEN = "Spots invoice/receipt PDFs in ~/Downloads, extracts a clean label via Local AI, renames with "
                       "date prefix, moves to ~/Documents/Invoices/YYYY/MM, and tags Finance.",
      .descriptionTR = "~/Downloads içindeki fatura/makbuz PDF'lerini yakalar, Yerel AI ile özetler, tarih ön ekiyle "
                       "yeniden adlandırıp ~/Documents/Invoices/YYYY/AA altına taşır.",
      .iconSymbol = "doc.text.fill",
      .badges = {"PDF", "Local AI", "Finance Tag"},
      .builder = buildPdfInvoiceOrganizer,
  });
  return t;
}

// The shortcut appears in both descriptions and in the last badge as well as in the builder's
// trigger, so a new shortcut has to be entered in each of these places. The icon differs from the
// one the builder gives the workflow.
const FlowWorkflowTemplate& FlowTemplatesCatalog::focusModeSuiteOrchestrator() {
  static const FlowWorkflowTemplate t({
      .id = "focus-mode-suite-orchestrator",
      .category = FlowTemplateCategory::suiteRecipes,
      .titleEN = "Focus Mode Suite Orchestrator",
      .titleTR = "Odak Modu Suite Orkestratörü",
      .descriptionEN = "One-click or ⌃⌥1 cross-app Tarnhouse workflow: triggers TarnRAM Smart Offload, freezes/cleans "
                       "hung processes via TarnKill, and toggles TarnDNS Shield.",
      .descriptionTR = "Tek tık veya ⌃⌥1 ile Tarnhouse uygulamalarını orkestre eder: TarnRAM Akıllı Offload, TarnKill "
                       "donmuş süreç temizliği ve TarnDNS Kalkanı.",
      .iconSymbol = "point.3.connected.trianglepath.dotted",
      .badges = {"Suite IPC", "TarnRAM", "TarnKill", "⌃⌥1"},
      .builder = buildFocusModeSuiteOrchestrator,
  });
  return t;
}

// The texts promise weekdays but name no hour, so the builder's 18:00 can change without touching
// them, while its list of days cannot.
const FlowWorkflowTemplate& FlowTemplatesCatalog::devProjectQuickBackup() {
  static const FlowWorkflowTemplate t({
      .id = "dev-project-quick-backup",
      .category = FlowTemplateCategory::developerAndAI,
      .titleEN = "Dev Project Quick Backup",
      .titleTR = "Geliştirici Proje Hızlı Yedekleme",
      .descriptionEN = "Scheduled weekday snapshot that creates a dated backup folder, zips target project via ditto, "
                       "computes its SHA-256 digest via shell, and copies the checksum.",
      .descriptionTR = "Hafta içi zamanlanmış yedekleme: tarihli klasör açar, ditto ile ZIP arşivler, kabuk betiği ile "
                       "SHA-256 özeti çıkarır ve panoya kopyalar.",
      .iconSymbol = "archivebox.fill",
      .badges = {"Schedule", "ditto ZIP", "Shell Chaining"},
      .builder = buildDevProjectQuickBackup,
  });
  return t;
}

// Titles and descriptions come in an English and a Turkish version, but the badges are one list
// shown for both languages, so keep them short and understandable in either.
const FlowWorkflowTemplate& FlowTemplatesCatalog::clipboardWebhookAIProcessor() {
  static const FlowWorkflowTemplate t({
      .id = "clipboard-webhook-ai-processor",
      .category = FlowTemplateCategory::developerAndAI,
      .titleEN = "Clipboard Webhook & AI Processor",
      .titleTR = "Pano Webhook & AI İşleyici",
      .descriptionEN = "Watches clipboard for URLs, summarizes/classifies the snippet with Local AI (Ollama/BYO Key), "
                       "POSTs structured JSON to your webhook, and copies the summary.",
      .descriptionTR =
          "Panodaki URL'leri algılar, Yerel AI (Ollama/BYO Key) ile özetler, yapısal JSON olarak webhook'a "
          "POST eder ve özeti panoya yazar.",
      .iconSymbol = "wand.and.stars",
      .badges = {"Clipboard Regex", "Local AI", "HTTP Webhook"},
      .builder = buildClipboardWebhookAIProcessor,
  });
  return t;
}

// The first call also creates the six templates, in the order listed. The list holds copies, so an
// element is a different object from the one its accessor returns; compare templates by id, not by
// address. A new template appears here only once its accessor is added to the list.
const std::vector<FlowWorkflowTemplate>& FlowTemplatesCatalog::allTemplates() {
  static const std::vector<FlowWorkflowTemplate> all{downloadsAutoSorter(),   screenshotArchiver(),
                                                     pdfInvoiceOrganizer(),   focusModeSuiteOrchestrator(),
                                                     devProjectQuickBackup(), clipboardWebhookAIProcessor()};
  return all;
}

// The two folder rules start switched off, so no file is moved until the user turns them on. The
// hotkey workflow can start enabled because it waits for a key press. Templates are named
// directly, not taken by position, so reordering the catalogue does not change this set.
std::vector<FlowWorkflow> FlowTemplatesCatalog::defaultStarterWorkflows() {
  return {downloadsAutoSorter().instantiate({.isEnabled = false, .isFavorite = true}),
          screenshotArchiver().instantiate({.isEnabled = false, .isFavorite = false}),
          focusModeSuiteOrchestrator().instantiate({.isEnabled = true, .isFavorite = true})};
}

}  // namespace zivuzove
