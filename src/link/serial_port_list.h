// The serial ports present on this system, with what lets a production line tell its boards apart: the
// stable /dev/serial/by-id name, the USB serial number and the adapter's description. Read from /dev and
// sysfs only: no port is opened.
#pragma once

#include <string>
#include <vector>

namespace zembrix {

struct SerialPortInfo {
  std::string path;         // /dev/ttyUSB0
  std::string by_id;        // /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0; empty: none
  std::string serial;       // the USB serial number; empty: none
  std::string description;  // manufacturer and product; empty: unknown
};

// ttyUSB* and ttyACM* under dev_root, sorted by name, with their by-id links and the USB strings sysfs
// (under sys_root) gives for them.
std::vector<SerialPortInfo> ListSerialPorts(const std::string& dev_root = "/dev",
                                            const std::string& sys_root = "/sys");

}  // namespace zembrix
