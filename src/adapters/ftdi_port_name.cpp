// FTDI port names.
#include "adapters/ftdi_port_name.h"

#include <cctype>
#include <charconv>
#include <cstdio>

#include "text/translate.h"

namespace zembrix {

namespace {

std::optional<std::uint32_t> Number(std::string_view text, int base, std::uint32_t max) {
  if (text.empty() || text.size() > 10) return std::nullopt;
  std::uint32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (ec != std::errc() || end != text.data() + text.size() || value > max) return std::nullopt;
  return value;
}

}  // namespace

bool IsFtdiPort(std::string_view name) {
  if (name.size() < kFtdiPortPrefix.size()) return false;
  for (std::size_t i = 0; i < kFtdiPortPrefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(name[i])) != kFtdiPortPrefix[i]) return false;
  return true;
}

std::optional<FtdiPortName> ParseFtdiPortName(std::string_view name, std::string* error) {
  if (!IsFtdiPort(name)) return std::nullopt;
  const std::string_view rest = name.substr(kFtdiPortPrefix.size());
  auto fail = [&](const char* why) -> std::optional<FtdiPortName> {
    if (error != nullptr) *error = TrFormat(why, {name});
    return std::nullopt;
  };
  FtdiPortName port;
  if (rest.empty()) return port;
  const std::size_t colon = rest.find(':');
  if (colon == std::string_view::npos) {
    for (char c : rest)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_')
        return fail(TrMark("\"%s\": an FTDI serial number is letters and digits"));
    port.serial = std::string(rest);
    return port;
  }
  const std::string_view vid = rest.substr(0, colon);
  std::string_view pid = rest.substr(colon + 1);
  std::string_view index;
  if (const std::size_t second = pid.find(':'); second != std::string_view::npos) {
    index = pid.substr(second + 1);
    pid = pid.substr(0, second);
  }
  const auto v = Number(vid, 16, 0xFFFF);
  const auto p = Number(pid, 16, 0xFFFF);
  const auto i = index.empty() ? std::optional<std::uint32_t>(0) : Number(index, 10, 255);
  if (!v || !p || !i || *v == 0)
    return fail(TrMark("\"%s\" is not ftdi:VID:PID[:INDEX] (hexadecimal USB IDs, an index from 0 to 255)"));
  port.vid = static_cast<std::uint16_t>(*v);
  port.pid = static_cast<std::uint16_t>(*p);
  port.index = *i;
  return port;
}

std::string FtdiPortText(const FtdiPortName& name) {
  std::string text(kFtdiPortPrefix);
  if (!name.serial.empty()) return text + name.serial;
  if (name.vid == 0) return text;
  char ids[32];
  std::snprintf(ids, sizeof ids, "%04x:%04x", name.vid, name.pid);
  text += ids;
  if (name.index != 0) text += ":" + std::to_string(name.index);
  return text;
}

}  // namespace zembrix
