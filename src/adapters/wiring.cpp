// The wiring table's defaults, its stored text and its checks.
#include "adapters/wiring.h"

#include <cctype>
#include <vector>

#include "text/translate.h"

namespace zembrix {

namespace {

constexpr std::array<std::string_view, kIcpLineCount> kLineNames = {"TXD", "RXD", "RTS", "CTS",
                                                                    "DTR", "DSR", "DCD", "RI"};
constexpr std::array<std::string_view, kIcpRoleCount> kRoleNames = {"VPP", "CLOCK", "DATAOUT", "DATAIN",
                                                                    "POWER"};
constexpr std::array<std::string_view, kIcpRoleCount> kRoleCaptions = {
    TrMark("VPP/RESET"), TrMark("Clock"), TrMark("Data out"), TrMark("Data in"), TrMark("Power")};

std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

bool SerialOutput(IcpLine line) {
  return line == IcpLine::kTxd || line == IcpLine::kRts || line == IcpLine::kDtr;
}
bool SerialInput(IcpLine line) {
  return line == IcpLine::kCts || line == IcpLine::kDsr || line == IcpLine::kDcd || line == IcpLine::kRi;
}

}  // namespace

IcpWiring DefaultWiring(IcpProtocol protocol) {
  IcpWiring wiring;
  const bool avr = protocol == IcpProtocol::kAvr;
  wiring.Of(IcpRole::kVpp) = {IcpLine::kTxd, avr};
  wiring.Of(IcpRole::kClock) = {IcpLine::kRts, false};
  wiring.Of(IcpRole::kDataOut) = {IcpLine::kDtr, !avr};
  wiring.Of(IcpRole::kDataIn) = {IcpLine::kCts, false};
  return wiring;
}

std::string_view LineName(IcpLine line) {
  return line == IcpLine::kNone ? "-" : kLineNames[static_cast<std::size_t>(line)];
}

std::optional<IcpLine> LineFromName(std::string_view name) {
  const std::string upper = Upper(name);
  if (upper == "-") return IcpLine::kNone;
  for (std::size_t i = 0; i < kLineNames.size(); ++i)
    if (kLineNames[i] == upper) return static_cast<IcpLine>(i);
  return std::nullopt;
}

std::string_view RoleName(IcpRole role) {
  return kRoleNames[static_cast<std::size_t>(role)];
}

std::string_view RoleCaption(IcpRole role) {
  return Tr(kRoleCaptions[static_cast<std::size_t>(role)].data());
}

std::string WiringText(const IcpWiring& wiring) {
  std::string text;
  for (int r = 0; r < kIcpRoleCount; ++r) {
    const auto role = static_cast<IcpRole>(r);
    const PinWiring& pin = wiring.Of(role);
    if (!text.empty()) text += ' ';
    text += RoleName(role);
    text += '=';
    if (pin.inverted && pin.line != IcpLine::kNone) text += '!';
    text += LineName(pin.line);
  }
  return text;
}

std::optional<IcpWiring> ParseWiring(std::string_view text, const IcpWiring& defaults, std::string* error) {
  IcpWiring wiring = defaults;
  auto fail = [&](std::string why) -> std::optional<IcpWiring> {
    if (error != nullptr) *error = std::move(why);
    return std::nullopt;
  };
  std::size_t at = 0;
  while (at < text.size()) {
    if (text[at] == ' ' || text[at] == ',') {
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < text.size() && text[end] != ' ' && text[end] != ',') ++end;
    const std::string_view word = text.substr(at, end - at);
    at = end;
    const std::size_t equals = word.find('=');
    if (equals == std::string_view::npos) return fail(TrFormat("\"%s\" is not ROLE=LINE", {word}));
    const std::string role_name = Upper(word.substr(0, equals));
    std::string_view line_name = word.substr(equals + 1);
    std::optional<IcpRole> role;
    for (int r = 0; r < kIcpRoleCount; ++r)
      if (kRoleNames[static_cast<std::size_t>(r)] == role_name) role = static_cast<IcpRole>(r);
    if (!role)
      return fail(
          TrFormat("\"%s\" names no pin (VPP, CLOCK, DATAOUT, DATAIN or POWER)", {word.substr(0, equals)}));
    const bool inverted = !line_name.empty() && line_name.front() == '!';
    if (inverted) line_name.remove_prefix(1);
    const std::optional<IcpLine> line = LineFromName(line_name);
    if (!line || (inverted && *line == IcpLine::kNone))
      return fail(TrFormat("\"%s\" names no line (TXD, RXD, RTS, CTS, DTR, DSR, DCD, RI or -)", {line_name}));
    wiring.Of(*role) = {*line, inverted};
  }
  return wiring;
}

std::optional<std::string> WiringProblem(const IcpWiring& wiring, bool serial_lines) {
  std::vector<IcpLine> used;
  for (int r = 0; r < kIcpRoleCount; ++r) {
    const auto role = static_cast<IcpRole>(r);
    const IcpLine line = wiring.Of(role).line;
    const std::string caption(RoleCaption(role));
    if (line == IcpLine::kNone) {
      if (role == IcpRole::kPower) continue;
      return TrFormat("The pin %s has no line in the wiring table.", {caption});
    }
    for (IcpLine other : used)
      if (other == line)
        return TrFormat("The line %s carries two pins in the wiring table.", {LineName(line)});
    used.push_back(line);
    if (!serial_lines) continue;
    if (role == IcpRole::kDataIn && !SerialInput(line))
      return TrFormat("%s cannot be read on a serial port: wire %s to CTS, DSR, DCD or RI.",
                      {LineName(line), caption});
    if (role != IcpRole::kDataIn && !SerialOutput(line))
      return TrFormat("%s cannot be driven on a serial port: wire %s to TXD, RTS or DTR.",
                      {LineName(line), caption});
  }
  return std::nullopt;
}

}  // namespace zembrix
