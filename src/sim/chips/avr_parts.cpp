// Looking up the AVR part table.
#include "sim/chips/avr_parts.h"

namespace zembrix {

std::optional<AvrPart> FindAvrPart(std::string_view name) {
  for (const AvrPart& part : kAvrParts) {
    if (part.name == name) return part;
  }
  return std::nullopt;
}

}  // namespace zembrix
