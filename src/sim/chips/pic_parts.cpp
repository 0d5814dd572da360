// Looking up the PIC part table.
#include "sim/chips/pic_parts.h"

namespace zembrix {

std::optional<PicPart> FindPicPart(std::string_view name) {
  for (const PicPart& part : kPicParts) {
    if (part.name == name) return part;
  }
  return std::nullopt;
}

}  // namespace zembrix
