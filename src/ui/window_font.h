// The design font of the windows: the original's small sans serif where the system has it, the nearest
// common one elsewhere.
#pragma once

#include <QFont>

namespace zembrix {

inline QFont WindowFont() {
  QFont font;
  font.setFamilies({"MS Sans Serif", "DejaVu Sans", "Liberation Sans", "Sans Serif"});
  font.setPixelSize(11);
  return font;
}

}  // namespace zembrix
