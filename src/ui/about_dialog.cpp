// The About box: painted gradient in 255 bands, transparent labels, and the author line that opens a new
// mail in the user's mail program.
#include "ui/about_dialog.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QUrl>

namespace zembrix {
namespace {

constexpr int kClientWidth = 480;
constexpr int kClientHeight = 203;

QLabel* MakeLabel(QWidget* parent, const QString& text, const QColor& color, int pixels, bool bold) {
  auto* label = new QLabel(text, parent);
  label->setAttribute(Qt::WA_TranslucentBackground);
  QFont font("Arial");
  font.setPixelSize(pixels);
  font.setBold(bold);
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
  return label;
}

// The mail label: a click asks the system for a new message to the contact address.
class MailLabel : public QLabel {
 public:
  using QLabel::QLabel;

 protected:
  void mouseReleaseEvent(QMouseEvent*) override {
    QDesktopServices::openUrl(QUrl("mailto:" + TfrmAbout::ContactAddress()));
  }
};

}  // namespace

QString TfrmAbout::ContactAddress() {
  return QStringLiteral("zembrix@example.org");
}

TfrmAbout::TfrmAbout(QWidget* parent) : QDialog(parent) {
  setWindowTitle(tr("About"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setFixedSize(kClientWidth, kClientHeight);
  setObjectName("frmAbout");

  QLabel* title = MakeLabel(this, "Zembrix V2.0", QColor(0, 255, 255), 19, true);
  title->setObjectName("lbVersion");
  title->move(24, 20);
  QLabel* date = MakeLabel(this, "2001.08.10", QColor(0, 255, 255), 19, true);
  date->setObjectName("lbDate");
  date->move(24, 50);

  auto* mail = new MailLabel(this);
  mail->setObjectName("lbMail");
  mail->setText(tr("Zembrix programmer and memory image editor\nWritten by the Zembrix developers\n") +
                ContactAddress());
  mail->setAttribute(Qt::WA_TranslucentBackground);
  QFont font("Arial");
  font.setPixelSize(16);
  mail->setFont(font);
  QPalette palette = mail->palette();
  palette.setColor(QPalette::WindowText, QColor(255, 255, 0));
  mail->setPalette(palette);
  mail->setCursor(Qt::PointingHandCursor);
  mail->move(24, 95);

  auto* ok = new QPushButton(tr("OK"), this);
  ok->setObjectName("bbOk");
  ok->setDefault(true);
  ok->resize(75, 25);
  ok->move(kClientWidth - 75 - 16, kClientHeight - 25 - 12);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);

  if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

void TfrmAbout::paintEvent(QPaintEvent*) {
  // A vertical gradient from pure blue to black in 255 colour bands.
  QPainter painter(this);
  const int bands = 255;
  const int h = height();
  // Painted from the bottom up, so that where bands share a pixel row the upper band wins and the first
  // row is pure blue.
  for (int band = bands - 1; band >= 0; --band) {
    const int top = band * h / bands;
    const int bottom = (band + 1) * h / bands;
    const int blue = 255 - band * 255 / (bands - 1);
    painter.fillRect(QRect(0, top, width(), std::max(1, bottom - top)), QColor(0, 0, blue));
  }
}

}  // namespace zembrix
