// The question before a Write programs lock, fuse or configuration areas.
#include "devices/settings_write_question.h"

#include <algorithm>

#include "devices/device_core.h"
#include "devices/parameters.h"
#include "text/translate.h"

namespace zembrix {

bool SettingsWriteQuestion::AnyUnconfirmed() const {
  return std::any_of(areas.begin(), areas.end(),
                     [](const SettingsAreaToWrite& area) { return area.unconfirmed.has_value(); });
}

std::optional<std::vector<bool>> AnswerWithoutAsking(const SettingsWriteQuestion& question) {
  if (question.AnyUnconfirmed()) return std::nullopt;
  return std::vector<bool>(question.areas.size(), true);
}

std::optional<SettingsWriteQuestion> SettingsWriteQuestionOf(const DeviceCore& device) {
  SettingsWriteQuestion question;
  std::string sections;
  for (std::size_t row : device.State().TickedAreas()) {
    const TAreaData& area = device.Areas()[row];
    const bool lock = area.Kind == AreaKind::akLockBits;
    const bool fuses = IsFuseAreaType(area.AreaType);
    if (!lock && !fuses && area.Kind != AreaKind::akConfig) continue;
    SettingsAreaToWrite item;
    item.area = row;
    item.caption = area.Caption;
    item.label = area.Description.empty() ? area.Caption : area.Caption + " (" + area.Description + ")";
    item.ask_key = lock ? kWriteLockQuestionKey : kWriteFusesQuestionKey;
    std::string section;
    if (std::vector<std::int32_t> params = UnconfirmedParams(device.Nodes(), area.AreaType);
        fuses && !params.empty()) {
      item.unconfirmed = device.UnreadFusesFinding({row, std::move(params)});
      section = item.unconfirmed->text;
    } else {
      std::string settings;
      for (const TNodeData& node : device.Nodes())
        if (node.IsParameter() && node.Area == area.AreaType && node.Selected >= 0)
          settings += "\n    " + node.Text;
      section =
          TrFormat(lock    ? TrMark("The lock bits (%s):%s\nA locked chip cannot be read or written again "
                                       "until it is erased.")
                   : fuses ? TrMark("The fuse bits (%s):%s\nA wrong choice can stop the chip from running "
                                    "or from being programmed again.")
                           : TrMark("The configuration (%s):%s\nA wrong choice can stop the chip from "
                                    "running or from being programmed again."),
                   {area.Caption, settings});
    }
    sections += "\n\n" + section;
    question.areas.push_back(std::move(item));
  }
  if (question.areas.empty()) return std::nullopt;
  question.text = TrFormat(
                      "Write these settings to %s? Untick an area to leave it out: the chip keeps what it "
                      "holds there.",
                      {device.ItemCaption}) +
                  sections;
  return question;
}

}  // namespace zembrix
