// TfrmPortSettings: the dialog that chooses the serial port, its line settings and the in-circuit adapter
// on it. It is preselected from
// the port component and writes the six values back into it, in order, when the user confirms. The port
// list offers Com1..Com4, the serial ports found on this system and the simulator "sim", and takes a
// typed device path. It names the adapters found now, and warns (keeping the choice) when the chosen
// port's device is not there.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

#include "adapters/adapter_settings.h"

class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace zembrix {

class TCustomComm;

class TfrmPortSettings : public QDialog {
  Q_OBJECT

 public:
  // system_ports: the ports found on the system (FindSystemPorts()). adapter: the in-circuit adapter's
  // settings, chosen in the list "Adapter" (none: the list is not shown).
  TfrmPortSettings(QWidget* parent, TCustomComm& comm, const std::vector<std::string>& system_ports,
                   IcpAdapterSettings* adapter = nullptr);
  TfrmPortSettings(QWidget* parent, TCustomComm& comm);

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
  QPushButton* bbOk = nullptr;
  QPushButton* bbCancel = nullptr;

 private:
  TCustomComm& comm_;
  std::vector<std::string> system_ports_;
  IcpAdapterSettings* adapter_ = nullptr;
};

}  // namespace zembrix
