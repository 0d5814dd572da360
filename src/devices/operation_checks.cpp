// Resolving the findings of the checks around a device operation.
#include "devices/operation_checks.h"

namespace zembrix {

OperationFinding FuseRiskFinding(std::string rule, std::string text, std::string question) {
  OperationFinding finding;
  finding.kind = FindingKind::kAsk;
  finding.rule = std::move(rule);
  finding.text = std::move(text);
  finding.cli_override = "--force-fuses";
  finding.question = std::move(question);
  return finding;
}

FindingResolver ResolveByFlags(std::set<std::string> given_flags) {
  return [flags = std::move(given_flags)](const OperationFinding& finding) {
    return !finding.cli_override.empty() && flags.count(finding.cli_override) > 0;
  };
}

void ResolveFindings(const std::vector<OperationFinding>& findings, const FindingResolver& resolve) {
  for (const OperationFinding& finding : findings)
    if (!resolve || !resolve(finding)) throw EOperationRefused(finding);
}

std::string RefusalText(const OperationFinding& finding) {
  if (finding.cli_override.empty()) return finding.text;
  return finding.text + "\nGive " + finding.cli_override + " to go on anyway.";
}

}  // namespace zembrix
