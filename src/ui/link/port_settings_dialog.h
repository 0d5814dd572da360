// TfrmPortSettings: the dialog that chooses the serial port, its line settings and the in-circuit adapter
// on it. It is preselected from
// the port component and writes the six values back into it, in order, when the user confirms. The port
// list offers Com1..Com4, the serial ports found on this system, the FTDI devices found (ftdi: names, for
// the in-circuit adapter in bit-bang mode) and the simulator "sim", and takes a typed device path. It
// names the adapters found now, and warns (keeping the choice) when the chosen port's device is not there.
// Given the in-circuit adapter's settings it also shows and edits them: the wiring table (each pin's line
// and inversion, a column per protocol), the lines an FTDI cable inverts and the FTDI bit clock.
#pragma once

#include <QDialog>

#include <array>
#include <string>
#include <vector>

#include "adapters/adapter_settings.h"

class QComboBox;
class QFormLayout;
class QLabel;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace zembrix {

class TCustomComm;

class TfrmPortSettings : public QDialog {
  Q_OBJECT

 public:
  // system_ports: the ports found on the system (FindSystemPorts(), then the FTDI devices' names);
  // adapter: the in-circuit adapter's settings, edited with the port's (nullptr: not shown).
  TfrmPortSettings(QWidget* parent, TCustomComm& comm, const std::vector<std::string>& system_ports,
                   IcpAdapterSettings* adapter = nullptr);
  TfrmPortSettings(QWidget* parent, TCustomComm& comm);
  // The ports found now, with the adapter's settings.
  TfrmPortSettings(QWidget* parent, TCustomComm& comm, IcpAdapterSettings& adapter);

  // Writes DeviceName, BaudRate, Databits, Stopbits, Parity, FlowControl and the operation's time-out into
  // the component, in this order (the first refused assignment stops it with its error), then the adapter.
  void bbOkClick();

  QComboBox* cbPort = nullptr;
  QLabel* lbFoundPorts = nullptr;
  QComboBox* cbSpeed = nullptr;
  QComboBox* cbDataBits = nullptr;
  QComboBox* cbStopBits = nullptr;
  QComboBox* cbParity = nullptr;
  QComboBox* cbFlowControl = nullptr;
  // The adapters in the order of IcpAdapterKind.
  QComboBox* cbAdapter = nullptr;
  QSpinBox* spTimeout = nullptr;  // the operation's time-out in seconds; 0 waits for Abort
  // The wiring table: a row per pin, a column per protocol (PIC16, AVR); each cell lists the lines, "!"
  // before an inverted one.
  QTableWidget* tbWiring = nullptr;
  QSpinBox* seFtdiInverted = nullptr;  // D0..D7, shown in hexadecimal
  QSpinBox* seBitClock = nullptr;
  QPushButton* bbOk = nullptr;
  QPushButton* bbCancel = nullptr;

 private:
  void BuildAdapterControls(QWidget* parent, QFormLayout* form);
  QComboBox* WiringCell(int role, int protocol) const;

  TCustomComm& comm_;
  std::vector<std::string> system_ports_;
  IcpAdapterSettings* adapter_ = nullptr;
};

}  // namespace zembrix
