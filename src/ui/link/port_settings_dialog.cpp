// The port settings dialog.
#include "ui/link/port_settings_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

#include "adapters/ftdi_devices.h"
#include "adapters/ftdi_port_name.h"
#include "link/port_settings_lists.h"
#include "link/serial_port.h"
#include "text/translate.h"
#include "ui/message_seam.h"

namespace zembrix {
namespace {

template <typename Texts>
QComboBox* FixedList(QWidget* parent, const char* name, const Texts& texts, int selected) {
  auto* list = new QComboBox(parent);
  list->setObjectName(name);
  for (const char* text : texts) list->addItem(QString::fromUtf8(Tr(text)));
  list->setCurrentIndex(selected >= 0 && selected < list->count() ? selected : -1);
  return list;
}

// The serial ports found, then the FTDI devices by the names that open them.
std::vector<std::string> PortsFoundNow() {
  std::vector<std::string> ports = FindSystemPorts();
  for (const FtdiDeviceInfo& device : FindFtdiDevices()) ports.push_back(device.port);
  return ports;
}

// The FTDI devices with their serial numbers and descriptions, a line each; empty when there is none.
QString FtdiDevicesText() {
  QString text;
  for (const FtdiDeviceInfo& device : FindFtdiDevices())
    text += "\n" + QString::fromStdString(FtdiDeviceLine(device));
  return text.isEmpty() ? text
                        : QString::fromUtf8(Tr("FTDI devices (in-circuit adapter in bit-bang mode):")) + text;
}

// The wiring cells' items: "-", then each line and its inverted form.
QStringList WiringItems() {
  QStringList items{"-"};
  for (int line = 0; line < kIcpLineCount; ++line) {
    const QString name = QString::fromLatin1(LineName(static_cast<IcpLine>(line)).data());
    items << name << "!" + name;
  }
  return items;
}

QString WiringItem(const PinWiring& pin) {
  if (pin.line == IcpLine::kNone) return "-";
  return (pin.inverted ? "!" : "") + QString::fromLatin1(LineName(pin.line).data());
}

}  // namespace

TfrmPortSettings::TfrmPortSettings(QWidget* parent, TCustomComm& comm)
    : TfrmPortSettings(parent, comm, PortsFoundNow()) {}

TfrmPortSettings::TfrmPortSettings(QWidget* parent, TCustomComm& comm, IcpAdapterSettings& adapter)
    : TfrmPortSettings(parent, comm, PortsFoundNow(), &adapter) {}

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
  lbFoundPorts = new QLabel(QString::fromStdString(FoundPortsText(system_ports)) + FtdiDevicesText(), bevel);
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
  if (adapter_ != nullptr) BuildAdapterControls(bevel, form);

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
    if (const auto warning = IsFtdiPort(comm_.DeviceName())
                                 ? std::nullopt
                                 : MissingPortWarning(comm_.DeviceName(), system_ports_))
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

QComboBox* TfrmPortSettings::WiringCell(int role, int protocol) const {
  return qobject_cast<QComboBox*>(tbWiring->cellWidget(role, protocol));
}

void TfrmPortSettings::BuildAdapterControls(QWidget* parent, QFormLayout* form) {
  tbWiring = new QTableWidget(kIcpRoleCount, 2, parent);
  tbWiring->setObjectName("tbWiring");
  tbWiring->setHorizontalHeaderLabels({tr("PIC16 (ICSP)"), tr("AVR (serial programming)")});
  QStringList roles;
  for (int role = 0; role < kIcpRoleCount; ++role)
    roles << QString::fromUtf8(RoleCaption(static_cast<IcpRole>(role)).data());
  tbWiring->setVerticalHeaderLabels(roles);
  const QStringList items = WiringItems();
  for (int protocol = 0; protocol < 2; ++protocol) {
    const IcpWiring& wiring = adapter_->wiring.For(static_cast<IcpProtocol>(protocol));
    for (int role = 0; role < kIcpRoleCount; ++role) {
      auto* cell = new QComboBox(tbWiring);
      cell->setObjectName(QString("cbWiring_%1_%2").arg(protocol).arg(role));
      cell->addItems(items);
      cell->setCurrentText(WiringItem(wiring.Of(static_cast<IcpRole>(role))));
      tbWiring->setCellWidget(role, protocol, cell);
    }
  }
  // Each column as wide as its caption or its cells' lists need, whichever is wider, and the table as
  // wide as its columns: a caption longer than an even share ("AVR (serial programming)", longer still in
  // translations) is never cut.
  // Sized now, before the dialog takes its size from the table's, which must hold every section whole:
  // the table's own size hint reads its headers' geometry, which a table not yet shown does not have.
  tbWiring->resizeColumnsToContents();
  tbWiring->resizeRowsToContents();
  tbWiring->horizontalHeader()->setStretchLastSection(true);
  tbWiring->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  tbWiring->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  const int frame = 2 * tbWiring->frameWidth();
  tbWiring->setMinimumWidth(tbWiring->verticalHeader()->sizeHint().width() +
                            tbWiring->horizontalHeader()->length() + frame);
  tbWiring->setFixedHeight(tbWiring->horizontalHeader()->sizeHint().height() +
                           tbWiring->verticalHeader()->length() + frame);
  tbWiring->setToolTip(
      tr("The line of the port or of the FTDI chip (D0 TXD ... D7 RI) that carries each pin; "
         "\"!\" marks a line the adapter inverts."));
  form->addRow(tr("Adapter wiring"), tbWiring);

  seFtdiInverted = new QSpinBox(parent);
  seFtdiInverted->setObjectName("seFtdiInverted");
  seFtdiInverted->setRange(0, 0xFF);
  seFtdiInverted->setDisplayIntegerBase(16);
  seFtdiInverted->setPrefix("0x");
  seFtdiInverted->setValue(adapter_->ftdi.inverted_lines);
  seFtdiInverted->setToolTip(
      tr("The D0..D7 lines an FTDI cable inverts: FF for the USB-RS232 cables, 0 for a "
         "TTL-level chip wired straight to the adapter."));
  form->addRow(tr("FTDI inverted lines"), seFtdiInverted);
  seBitClock = new QSpinBox(parent);
  seBitClock->setObjectName("seBitClock");
  seBitClock->setRange(FtdiSettings::kMinBitClockHz, FtdiSettings::kMaxBitClockHz);
  seBitClock->setSingleStep(10000);
  seBitClock->setSuffix(tr(" states/s"));
  seBitClock->setValue(adapter_->ftdi.bit_clock_hz);
  seBitClock->setToolTip(
      tr("Pin states per second in bit-bang mode; 200000 is safe for a chip on a 1 MHz clock."));
  form->addRow(tr("FTDI bit clock"), seBitClock);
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
  if (adapter_ == nullptr) return;
  IcpAdapterSettings settings = *adapter_;
  const bool serial = !IsFtdiPort(comm_.DeviceName());
  for (int protocol = 0; protocol < 2; ++protocol) {
    IcpWiring& wiring = settings.wiring.For(static_cast<IcpProtocol>(protocol));
    for (int role = 0; role < kIcpRoleCount; ++role) {
      QString item = WiringCell(role, protocol)->currentText();
      const bool inverted = item.startsWith('!');
      if (inverted) item.remove(0, 1);
      wiring.Of(static_cast<IcpRole>(role)) = {LineFromName(item.toStdString()).value_or(IcpLine::kNone),
                                               inverted};
    }
  }
  settings.ftdi.inverted_lines = static_cast<std::uint8_t>(seFtdiInverted->value());
  settings.ftdi.bit_clock_hz = seBitClock->value();
  *adapter_ = settings;
  // The wiring is kept as chosen; what this port cannot carry is said now, and again when a routine runs.
  for (const IcpWiring* wiring : {&settings.wiring.pic16, &settings.wiring.avr})
    if (const auto problem = WiringProblem(*wiring, serial)) throw std::runtime_error(*problem);
}

}  // namespace zembrix
