// The command line's resolution of the findings that may stop a device operation.
#include <gtest/gtest.h>

#include "devices/operation_checks.h"

namespace zembrix {
namespace {

OperationFinding Finding(FindingKind kind, std::string flag) {
  return {kind, "rule", "The chip is not the chosen one.", std::move(flag), "Go on?", {}};
}

TEST(OperationChecks, AFindingGoesThroughOnlyWithTheFlagItNames) {
  struct Case {
    FindingKind kind;
    const char* flag;
    std::set<std::string> given;
    bool through;
  } cases[] = {
      {FindingKind::kAsk, "--force", {}, false},
      {FindingKind::kAsk, "--force", {"--force"}, true},
      {FindingKind::kRefuse, "--force", {"--force", "--no-verify"}, true},
      {FindingKind::kAsk, "--force", {"--force-fuses"}, false},
      {FindingKind::kAsk, "", {"--force", ""}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.flag) + " given " + std::to_string(c.given.size()));
    const std::vector<OperationFinding> findings{Finding(c.kind, c.flag)};
    if (c.through) {
      EXPECT_NO_THROW(ResolveFindings(findings, ResolveByFlags(c.given)));
    } else {
      EXPECT_THROW(ResolveFindings(findings, ResolveByFlags(c.given)), EOperationRefused);
    }
  }
}

TEST(OperationChecks, TheFirstRefusedFindingStopsAndNoResolverRefusesAll) {
  std::vector<OperationFinding> findings{Finding(FindingKind::kAsk, "--force"),
                                         Finding(FindingKind::kAsk, "")};
  findings[1].rule = "second";
  try {
    ResolveFindings(findings, ResolveByFlags({"--force"}));
    FAIL() << "not refused";
  } catch (const EOperationRefused& e) {
    EXPECT_EQ(e.Finding().rule, "second");
  }
  EXPECT_THROW(ResolveFindings({findings[0]}, FindingResolver{}), EOperationRefused);
  EXPECT_NO_THROW(ResolveFindings({}, FindingResolver{}));
  EXPECT_EQ(RefusalText(findings[0]), "The chip is not the chosen one.\nGive --force to go on anyway.");
  EXPECT_EQ(RefusalText(findings[1]), "The chip is not the chosen one.");
}

}  // namespace
}  // namespace zembrix
