// Encoding and decoding of the stored property values.
#include "ui/stored_values.h"

#include <stdexcept>

#include "text/translate.h"

namespace zembrix {
namespace {

struct OptionName {
  GridOption option;
  const char* name;
};
constexpr OptionName kOptionNames[] = {
    {goFixedVertLine, "goFixedVertLine"},
    {goFixedHorzLine, "goFixedHorzLine"},
    {goVertLine, "goVertLine"},
    {goHorzLine, "goHorzLine"},
    {goRangeSelect, "goRangeSelect"},
    {goRowSizing, "goRowSizing"},
    {goColSizing, "goColSizing"},
    {goEditing, "goEditing"},
    {goAlwaysShowEditor, "goAlwaysShowEditor"},
    {goThumbTracking, "goThumbTracking"},
};

}  // namespace

void ThrowOutOfRange(const QString& key, const QString& value, int lowest, int highest) {
  throw EStoredOutOfRange(
      QString::fromUtf8(Tr("The settings file holds %1=%2, outside %3 to %4: the default is used instead."))
          .arg(key, value.trimmed(), QString::number(lowest), QString::number(highest))
          .toStdString());
}

void ThrowMalformed(const QString& key, const QString& value) {
  throw std::runtime_error(QString::fromUtf8(Tr("The settings file holds an invalid value for %1: \"%2\""))
                               .arg(key, value)
                               .toStdString());
}

int OrdinalFromName(const QString& key, const QString& value, const QStringList& names) {
  const qsizetype index = names.indexOf(value.trimmed());
  if (index < 0) ThrowMalformed(key, value);
  return static_cast<int>(index);
}

QString ViewModeName(TViewMode mode) {
  return QString::fromLatin1(CodecOf(mode).stored_name);
}

TViewMode ViewModeFromName(const QString& key, const QString& value) {
  for (const ViewCodec& codec : ViewCodecs())
    if (value.trimmed() == QLatin1String(codec.stored_name)) return codec.mode;
  ThrowMalformed(key, value);
}

QString DataSizeName(DataSize size) {
  return size == DataSize::dsWord ? "dsWord" : "dsByte";
}

DataSize DataSizeFromName(const QString& key, const QString& value) {
  return OrdinalFromName(key, value, {"dsByte", "dsWord"}) == 1 ? DataSize::dsWord : DataSize::dsByte;
}

QString GridOptionsText(GridOptions options) {
  QStringList names;
  for (const OptionName& entry : kOptionNames)
    if (options.testFlag(entry.option)) names << entry.name;
  return "[" + names.join(",") + "]";
}

GridOptions GridOptionsFromText(const QString& key, const QString& value) {
  const QString text = value.trimmed();
  if (!text.startsWith('[') || !text.endsWith(']')) ThrowMalformed(key, value);
  GridOptions options;
  const QString inner = text.mid(1, text.size() - 2);
  if (inner.trimmed().isEmpty()) return options;
  for (const QString& part : inner.split(',')) {
    const QString name = part.trimmed();
    bool known = false;
    for (const OptionName& entry : kOptionNames) {
      if (name == entry.name) {
        options |= entry.option;
        known = true;
      }
    }
    if (!known) ThrowMalformed(key, value);
  }
  return options;
}

QString ColorText(const QColor& color) {
  return color.name(QColor::HexRgb);
}

QColor ColorFromText(const QString& key, const QString& value) {
  const QColor color = QColor::fromString(value.trimmed());
  if (!value.trimmed().startsWith('#') || !color.isValid()) ThrowMalformed(key, value);
  return color;
}

QString FontText(const QFont& font, const QColor& color) {
  return ColorText(color) + " " + font.toString();
}

std::pair<QFont, QColor> FontFromText(const QString& key, const QString& value) {
  const qsizetype space = value.indexOf(' ');
  if (space < 0) ThrowMalformed(key, value);
  const QColor color = ColorFromText(key, value.left(space));
  QFont font;
  if (!font.fromString(value.mid(space + 1))) ThrowMalformed(key, value);
  const double points = font.pointSizeF();
  const int pixels = font.pixelSize();
  if (points > kMostFontPoints || pixels > kMostFontPoints * 2)
    ThrowOutOfRange(key, value, 1, kMostFontPoints);
  return {font, color};
}

int IntegerFromText(const QString& key, const QString& value) {
  bool ok = false;
  const int number = value.trimmed().toInt(&ok);
  if (!ok) ThrowMalformed(key, value);
  return number;
}

int IntegerFromText(const QString& key, const QString& value, int lowest, int highest) {
  bool ok = false;
  const qlonglong number = value.trimmed().toLongLong(&ok);
  if (!ok) ThrowMalformed(key, value);
  if (number < lowest || number > highest) ThrowOutOfRange(key, value, lowest, highest);
  return static_cast<int>(number);
}

}  // namespace zembrix
