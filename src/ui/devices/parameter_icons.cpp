// Pictures drawn once with QPainter: each parameter icon is a small coloured badge with a sign that says
// what kind of setting it marks; the tool bar pictures are arrows and marks on a chip outline.
#include "ui/devices/parameter_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <array>
#include <functional>

#include "devices/description.h"

namespace zembrix {
namespace {

QPixmap Draw(int size, const std::function<void(QPainter&)>& paint) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  paint(painter);
  return pixmap;
}

void Badge(QPainter& p, const QColor& colour, const QString& sign) {
  p.setPen(QPen(colour.darker(160), 1));
  p.setBrush(colour);
  p.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
  QFont font;
  font.setPixelSize(10);
  font.setBold(true);
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, sign);
}

struct IconLook {
  QColor colour;
  const char* sign;
};

// Indexed by ParamIcon.
const std::array<IconLook, kParamIconCount>& IconLooks() {
  static const std::array<IconLook, kParamIconCount> looks = {{
      {QColor(70, 70, 70), "C"},     // chip
      {QColor(180, 40, 40), "L"},    // lock
      {QColor(200, 120, 0), "F"},    // fuse
      {QColor(30, 110, 200), "T"},   // clock
      {QColor(120, 60, 160), "P"},   // shield (protection)
      {QColor(0, 130, 130), "#"},    // identification
      {QColor(30, 150, 40), "1"},    // on
      {QColor(120, 120, 120), "0"},  // off
      {QColor(90, 90, 200), "="},    // value
  }};
  return looks;
}

}  // namespace

QIcon ParameterIcon(int index) {
  if (index < 0 || index >= kParamIconCount) return {};
  static std::array<QIcon, kParamIconCount> icons;
  QIcon& icon = icons[static_cast<std::size_t>(index)];
  if (icon.isNull()) {
    const IconLook& look = IconLooks()[static_cast<std::size_t>(index)];
    icon = QIcon(Draw(16, [&](QPainter& p) { Badge(p, look.colour, QString::fromLatin1(look.sign)); }));
  }
  return icon;
}

QIcon DeviceButtonIcon(DeviceButton button) {
  return QIcon(Draw(32, [button](QPainter& p) {
    // A chip body with pins, and the operation's mark over it.
    p.setPen(QPen(Qt::darkGray, 1));
    p.setBrush(QColor(50, 50, 50));
    p.drawRect(QRectF(8, 4, 16, 24));
    for (int y = 7; y < 28; y += 5) {
      p.drawLine(QPointF(4, y), QPointF(8, y));
      p.drawLine(QPointF(24, y), QPointF(28, y));
    }
    QPen mark(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    switch (button) {
      case DeviceButton::kRead:  // arrow out of the chip
        mark.setColor(QColor(60, 220, 60));
        p.setPen(mark);
        p.drawLine(QPointF(16, 8), QPointF(16, 24));
        p.drawLine(QPointF(11, 19), QPointF(16, 24));
        p.drawLine(QPointF(21, 19), QPointF(16, 24));
        break;
      case DeviceButton::kVerify:  // tick
        mark.setColor(QColor(240, 220, 40));
        p.setPen(mark);
        p.drawLine(QPointF(10, 16), QPointF(15, 22));
        p.drawLine(QPointF(15, 22), QPointF(23, 9));
        break;
      case DeviceButton::kWrite:  // arrow into the chip
        mark.setColor(QColor(240, 60, 60));
        p.setPen(mark);
        p.drawLine(QPointF(16, 24), QPointF(16, 8));
        p.drawLine(QPointF(11, 13), QPointF(16, 8));
        p.drawLine(QPointF(21, 13), QPointF(16, 8));
        break;
      case DeviceButton::kErase:  // cross
        mark.setColor(QColor(240, 60, 240));
        p.setPen(mark);
        p.drawLine(QPointF(11, 11), QPointF(21, 21));
        p.drawLine(QPointF(21, 11), QPointF(11, 21));
        break;
      case DeviceButton::kBlankCheck:  // empty square
        mark.setColor(Qt::white);
        p.setPen(mark);
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(11, 11, 10, 10));
        break;
      case DeviceButton::kReInit: {  // circular arrow
        mark.setColor(QColor(80, 200, 240));
        p.setPen(mark);
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(10, 10, 12, 12), 90 * 16, 270 * 16);
        p.drawLine(QPointF(16, 10), QPointF(20, 7));
        p.drawLine(QPointF(16, 10), QPointF(20, 13));
        break;
      }
    }
  }));
}

}  // namespace zembrix
