// Looking up the enhanced mid-range part table.
#include "sim/chips/pic_enhanced_parts.h"

namespace zembrix {

std::optional<PicEnhancedPart> FindPicEnhancedPart(std::string_view name) {
  for (const PicEnhancedPart& part : kPicEnhancedParts)
    if (part.name == name) return part;
  return std::nullopt;
}

}  // namespace zembrix
