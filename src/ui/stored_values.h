// How the window's stored properties are written in the settings file: enumerations by their names,
// colours as #rrggbb, option sets as [name,...], fonts with their colour. Reading a malformed value
// raises std::runtime_error naming the key, so the restore can report it.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>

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
// An enumerator by its position in `names`.
int OrdinalFromName(const QString& key, const QString& value, const QStringList& names);

[[noreturn]] void ThrowMalformed(const QString& key, const QString& value);

}  // namespace zembrix
