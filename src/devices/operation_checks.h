// What may stop a device operation on the user's behalf: data that would not reach the chip, a chip that is
// not the one chosen, a choice that can lock a chip out. A rule reports a finding; the front end decides
// through a FindingResolver. A finding either refuses (the window only warns, the command line stops unless
// the finding names a flag and it was given) or asks (the window asks its question, Yes goes on; the
// command line goes on only with the named flag). Findings made before anything is sent are collected by
// DeviceCore::FindingsBefore; a family that learns something from the chip mid-operation (a signature)
// hands its finding to DeviceCore::ConfirmFinding on the transport thread.
#pragma once

#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace zembrix {

enum class FindingKind { kRefuse, kAsk };

struct OperationFinding {
  FindingKind kind = FindingKind::kRefuse;
  std::string rule;          // short name of the rule that found it ("signature", "outside-area")
  std::string text;          // what is wrong, in the user's words
  std::string cli_override;  // the command-line flag that goes on anyway ("--force"); empty: none
  std::string question;      // the window's question after the text ("Write anyway?"), for kAsk
  // Going on leaves the chip unable to give back what was written (code protection): the Write is then
  // not read back, and this says why.
  std::string ends_read_back;
};

// True: go on despite the finding.
using FindingResolver = std::function<bool(const OperationFinding&)>;

// A finding the resolver did not let through. The text is the finding's; ends the operation.
class EOperationRefused : public std::runtime_error {
 public:
  explicit EOperationRefused(OperationFinding finding)
      : std::runtime_error(finding.text), finding_(std::move(finding)) {}
  const OperationFinding& Finding() const { return finding_; }

 private:
  OperationFinding finding_;
};

// A write of fuses or configuration that can leave the chip out of this programmer's reach: the window
// asks question after text, the command line goes on only with --force-fuses.
OperationFinding FuseRiskFinding(std::string rule, std::string text, std::string question);

// The command line's resolver: a finding goes through when it names a flag and that flag was given.
FindingResolver ResolveByFlags(std::set<std::string> given_flags);

// Throws EOperationRefused for the first finding that resolve does not let through (an empty resolver lets
// none through).
void ResolveFindings(const std::vector<OperationFinding>& findings, const FindingResolver& resolve);

// The command line's report of a refusal: the finding's text and, when a flag overrides it, how to go on.
std::string RefusalText(const OperationFinding& finding);

}  // namespace zembrix
