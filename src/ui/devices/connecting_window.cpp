// The programmer detection window.
#include "ui/devices/connecting_window.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/devices/main_thread_bridge.h"
#include "ui/message_seam.h"

namespace zembrix {
namespace {

QFont CounterFont() {
  QFont font;
  font.setPointSize(12);
  font.setBold(true);
  return font;
}

}  // namespace

TfrmConnecting::TfrmConnecting(QWidget* parent, DeviceCore& device)
    : QDialog(parent), detection_(device, [this, alive = alive_](bool detected) {
        // Transport thread: post only.
        PostToGuiThread([this, alive, detected] {
          if (*alive) AttemptEnded(detected);
        });
      }) {
  setObjectName("frmConnecting");
  setWindowTitle(tr("Connecting"));
  setModal(true);
  resize(246, 135);

  auto* bevel = new QFrame(this);
  bevel->setFrameShape(QFrame::StyledPanel);
  auto* grid = new QGridLayout(bevel);
  grid->addWidget(new QLabel(tr("Attempt: "), bevel), 0, 0);
  lbAttempt = new QLabel("0", bevel);
  lbAttempt->setObjectName("lbAttempt");
  lbAttempt->setFont(CounterFont());
  lbAttempt->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  grid->addWidget(lbAttempt, 0, 1);
  grid->addWidget(new QLabel(tr("Timer: "), bevel), 1, 0);
  lbTimer = new QLabel("0", bevel);
  lbTimer->setObjectName("lbTimer");
  lbTimer->setFont(CounterFont());
  lbTimer->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  grid->addWidget(lbTimer, 1, 1);
  grid->addWidget(new QLabel("s.", bevel), 1, 2);

  lbMessage = new QLabel(this);
  lbMessage->setObjectName("lbMessage");
  lbMessage->setWordWrap(true);
  lbMessage->setTextInteractionFlags(Qt::TextSelectableByMouse);
  lbMessage->setMinimumWidth(300);
  lbMessage->hide();

  cbShowMsg = new QCheckBox(tr("Show messages"), this);
  cbShowMsg->setObjectName("cbShowMsg");
  connect(cbShowMsg, &QCheckBox::toggled, this, [this](bool on) { detection_.show_messages = on; });
  detection_.message_box = [this](const std::string& caption, const std::string& text) {
    AskUser({this, QMessageBox::NoIcon, QString::fromStdString(caption), QString::fromStdString(text),
             QMessageBox::Ok, QMessageBox::Ok});
  };

  BitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), tr("Abort"), this);
  BitBtn1->setObjectName("BitBtn1");
  connect(BitBtn1, &QPushButton::clicked, this, [this] { reject(); });

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(bevel);
  layout->addWidget(lbMessage);
  layout->addWidget(cbShowMsg);
  layout->addWidget(BitBtn1, 0, Qt::AlignHCenter);

  Timer = new QTimer(this);
  Timer->setInterval(100);
  connect(Timer, &QTimer::timeout, this, [this] { TimerTimer(); });
}

TfrmConnecting::~TfrmConnecting() {
  if (!closing_) detection_.Close();
  *alive_ = false;
}

void TfrmConnecting::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (started_) return;
  started_ = true;
  Timer->start();
  StartAttempt();
}

void TfrmConnecting::StartAttempt() {
  bool started = false;
  RunShowingErrors(this, [&] {
    detection_.StartAttempt();
    started = true;
  });
  lbAttempt->setText(QString::fromStdString(detection_.AttemptText()));
  if (!started) QTimer::singleShot(0, this, [this] { reject(); });
}

void TfrmConnecting::AttemptEnded(bool detected) {
  if (closing_) return;
  if (detected) {
    if (detection_.AttemptSucceeded() == ProgrammerDetection::Next::kClose) done(QDialog::Accepted);
    return;
  }
  if (detection_.AttemptFailed() != ProgrammerDetection::Next::kNextAttempt) return;
  QString text = QString::fromStdString(detection_.LastPlainText());
  if (detection_.show_messages)
    text = tr("Error!  ") + QString::fromStdString(detection_.LastAnswer()).trimmed() + "\n" + text;
  lbMessage->setText(text);
  lbMessage->setVisible(!text.isEmpty());
  // The next attempt waits out the rest of the period; Abort meanwhile closes the window at once.
  QTimer::singleShot(static_cast<int>(detection_.PauseMs()), this, [this] {
    if (closing_) return;
    bool started = false;
    RunShowingErrors(this, [&] {
      detection_.StartNextAttempt();
      started = true;
    });
    lbAttempt->setText(QString::fromStdString(detection_.AttemptText()));
    if (!started) reject();
  });
}

void TfrmConnecting::TimerTimer() {
  detection_.Tick();
  lbTimer->setText(QString::fromStdString(detection_.TimerText()));
}

void TfrmConnecting::done(int result) {
  if (closing_) return;
  closing_ = true;
  Timer->stop();
  detection_.Close();
  QDialog::done(result);
}

}  // namespace zembrix
