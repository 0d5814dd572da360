// The port settings dialog.
#include "ui/link/port_settings_dialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>

#include "link/port_settings_lists.h"
#include "link/serial_port.h"
#include "ui/message_seam.h"

namespace zembrix {
namespace {

template <typename Texts>
QComboBox* FixedList(QWidget* parent, const char* name, const Texts& texts, int selected) {
  auto* list = new QComboBox(parent);
  list->setObjectName(name);
  for (const char* text : texts) list->addItem(QString::fromLatin1(text));
  list->setCurrentIndex(selected >= 0 && selected < list->count() ? selected : -1);
  return list;
}

}  // namespace

TfrmPortSettings::TfrmPortSettings(QWidget* parent, TCustomComm& comm)
    : TfrmPortSettings(parent, comm, FindSystemPorts()) {}

TfrmPortSettings::TfrmPortSettings(QWidget* parent, TCustomComm& comm,
                                   const std::vector<std::string>& system_ports, IcpAdapterSettings* adapter)
    : QDialog(parent), comm_(comm), system_ports_(system_ports), adapter_(adapter) {
  setObjectName("frmPortSettings");
  setWindowTitle(tr("Serial port settings"));
  setModal(true);

  auto* bevel = new QFrame(this);
  bevel->setFrameShape(QFrame::StyledPanel);
  auto* form = new QFormLayout(bevel);

  // The port list takes a typed path too. A name found in the list (letter case aside) selects that item;
  // any other name stays in the field as typed, so confirming the dialog keeps the port it names.
  cbPort = new QComboBox(bevel);
  cbPort->setObjectName("cbPort");
  cbPort->setEditable(true);
  cbPort->setInsertPolicy(QComboBox::NoInsert);
  const std::vector<std::string> items = PortListItems(system_ports);
  for (const std::string& item : items) cbPort->addItem(QString::fromStdString(item));
  if (const auto found = FindPortItem(items, comm.DeviceName())) {
    cbPort->setCurrentIndex(static_cast<int>(*found));
  } else {
    cbPort->setCurrentIndex(-1);
    cbPort->setEditText(QString::fromStdString(comm.DeviceName()));
  }

  cbSpeed = FixedList(bevel, "cbSpeed", kBaudRateTexts, static_cast<int>(comm.BaudRate()));
  cbDataBits = FixedList(bevel, "cbDataBits", kDataBitsTexts, static_cast<int>(comm.Databits()));
  cbStopBits = FixedList(bevel, "cbStopBits", kStopBitsTexts, static_cast<int>(comm.Stopbits()));
  cbParity = FixedList(bevel, "cbParity", kParityTexts, static_cast<int>(comm.Parity()));
  cbFlowControl = FixedList(bevel, "cbFlowControl", kFlowControlItems, static_cast<int>(comm.FlowControl()));
  form->addRow(tr("Port"), cbPort);
  lbFoundPorts = new QLabel(QString::fromStdString(FoundPortsText(system_ports)), bevel);
  lbFoundPorts->setObjectName("lbFoundPorts");
  lbFoundPorts->setWordWrap(true);
  form->addRow(QString(), lbFoundPorts);
  form->addRow(tr("Speed"), cbSpeed);
  form->addRow(tr("Data bits"), cbDataBits);
  form->addRow(tr("Stop bits"), cbStopBits);
  form->addRow(tr("Parity"), cbParity);
  form->addRow(tr("Flow control"), cbFlowControl);
  spTimeout = new QSpinBox(bevel);
  spTimeout->setObjectName("spTimeout");
  spTimeout->setRange(0, kMostOperationTimeoutS);
  spTimeout->setSuffix(tr(" s"));
  spTimeout->setSpecialValueText(tr("none: wait for Abort"));
  spTimeout->setValue(comm.OperationTimeout());
  spTimeout->setToolTip(
      tr("An operation whose programmer sends nothing for this long ends with \"Programmer "
         "stopped answering\"."));
  form->addRow(tr("Time-out"), spTimeout);
  if (adapter_ != nullptr) {
    cbAdapter = new QComboBox(bevel);
    cbAdapter->setObjectName("cbAdapter");
    cbAdapter->addItem(tr("In-circuit adapter on the port's lines"));
    cbAdapter->addItem(tr("Arduino as ISP (ArduinoISP sketch, STK500)"));
    cbAdapter->setCurrentIndex(static_cast<int>(adapter_->kind));
    // The sketch speaks at 19200 baud and takes no handshake (its DTR line resets the board).
    connect(cbAdapter, &QComboBox::activated, this, [this](int index) {
      if (static_cast<IcpAdapterKind>(index) != IcpAdapterKind::kArduinoIsp) return;
      cbSpeed->setCurrentIndex(static_cast<int>(br19200));
      cbFlowControl->setCurrentIndex(static_cast<int>(fcNone));
    });
    form->addRow(tr("Adapter"), cbAdapter);
  }

  bbOk = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), "OK", this);
  bbOk->setObjectName("bbOk");
  bbOk->setDefault(true);
  bbCancel = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), tr("Cancel"), this);
  bbCancel->setObjectName("bbCancel");
  // A refused value is reported; the dialog closes either way, keeping what was assigned before it.
  connect(bbOk, &QPushButton::clicked, this, [this] {
    // An open port belongs to the device that holds it (an in-circuit device keeps it open): another port
    // is chosen once that device is closed, so the dialog stays with the user's choices.
    const std::string chosen = cbPort->currentText().trimmed().toStdString();
    if (comm_.IsOpen() && chosen != comm_.DeviceName()) {
      AskUser({this, QMessageBox::Warning, tr("Serial port settings"),
               tr("The port %1 is held by the open in-circuit device, so %2 cannot be chosen now.\nClose "
                  "the device first (Device selection > Device close, F10), then choose the port again.")
                   .arg(QString::fromStdString(comm_.DeviceName()), QString::fromStdString(chosen)),
               QMessageBox::Ok, QMessageBox::Ok});
      return;
    }
    RunShowingErrors(this, [this] { bbOkClick(); });
    if (const auto warning = MissingPortWarning(comm_.DeviceName(), system_ports_))
      AskUser({this, QMessageBox::Warning, tr("Serial port settings"), QString::fromStdString(*warning),
               QMessageBox::Ok, QMessageBox::Ok});
    accept();
  });
  connect(bbCancel, &QPushButton::clicked, this, [this] { reject(); });

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(bbOk);
  buttons->addWidget(bbCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(bevel);
  layout->addLayout(buttons);
}

void TfrmPortSettings::bbOkClick() {
  comm_.SetDeviceName(cbPort->currentText().trimmed().toStdString());
  comm_.SetBaudRate(static_cast<TBaudrate>(cbSpeed->currentIndex()));
  comm_.SetDatabits(static_cast<TDatabits>(cbDataBits->currentIndex()));
  comm_.SetStopbits(static_cast<TStopbits>(cbStopBits->currentIndex()));
  comm_.SetParity(static_cast<TParity>(cbParity->currentIndex()));
  comm_.SetFlowControl(static_cast<TFlowControl>(cbFlowControl->currentIndex()));
  comm_.SetOperationTimeout(spTimeout->value());
  if (adapter_ != nullptr && cbAdapter->currentIndex() >= 0)
    adapter_->kind = static_cast<IcpAdapterKind>(cbAdapter->currentIndex());
}

}  // namespace zembrix
