// How the window's stored properties are written in the settings file: enumerations by their names,
// colours as #rrggbb, option sets as [name,...], fonts with their colour. Reading a malformed value
// raises std::runtime_error naming the key, so the restore can report it.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include <stdexcept>

#include "image/cell_text.h"
#include "image/memory_image.h"
#include "ui/hex_grid.h"

namespace zembrix {

QString ViewModeName(TViewMode mode);
TViewMode ViewModeFromName(const QString& key, const QString& value);
QString DataSizeName(DataSize size);
DataSize DataSizeFromName(const QString& key, const QString& value);
QString GridOptionsText(GridOptions options);
GridOptions GridOptionsFromText(const QString& key, const QString& value);
QString ColorText(const QColor& color);
QColor ColorFromText(const QString& key, const QString& value);
// "<#rrggbb> <font description>".
QString FontText(const QFont& font, const QColor& color);
std::pair<QFont, QColor> FontFromText(const QString& key, const QString& value);
int IntegerFromText(const QString& key, const QString& value);
// The same for a number the window can only use within lowest..highest: one outside it (a hand-edited
// or damaged file: 2147483647 columns would never finish laying out) raises EStoredOutOfRange.
int IntegerFromText(const QString& key, const QString& value, int lowest, int highest);

// A stored number outside what the window can use: the setting keeps its default and its stored text,
// and the restore goes on with the other keys.
class EStoredOutOfRange : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The ranges of the stored numbers.
inline constexpr int kMostGridColumns = 256;    // what the grid settings dialog allows
inline constexpr int kMostGridPixels = 10000;   // a column width or a row height
inline constexpr int kMostPanelWidth = 100000;  // the splitter's left panel
inline constexpr int kMostFontPoints = 400;
// An enumerator by its position in `names`.
int OrdinalFromName(const QString& key, const QString& value, const QStringList& names);

[[noreturn]] void ThrowMalformed(const QString& key, const QString& value);
[[noreturn]] void ThrowOutOfRange(const QString& key, const QString& value, int lowest, int highest);

}  // namespace zembrix
