// The catalogue of built-in workflow templates and the starter workflows a host
// can seed an empty library with. Each template is made once, on first use, and
// kept for the life of the process; the workflows it builds are new values each
// time. Safe to use from any thread.
#pragma once

#include "ZivuZoveCore/Services/FlowWorkflowTemplate.hpp"

#include <vector>

namespace zivuzove {

struct FlowTemplatesCatalog {
  static const FlowWorkflowTemplate& downloadsAutoSorter();
  static const FlowWorkflowTemplate& screenshotArchiver();
  static const FlowWorkflowTemplate& pdfInvoiceOrganizer();
  static const FlowWorkflowTemplate& focusModeSuiteOrchestrator();
  static const FlowWorkflowTemplate& devProjectQuickBackup();
  static const FlowWorkflowTemplate& clipboardWebhookAIProcessor();

  // The six templates in catalogue order.
  static const std::vector<FlowWorkflowTemplate>& allTemplates();

  // Downloads Auto-Sorter (off, favourite), Screenshot Archiver (off) and Focus
  // Mode Orchestrator (on, favourite), each freshly instantiated.
  static std::vector<FlowWorkflow> defaultStarterWorkflows();
};

}  // namespace zivuzove
