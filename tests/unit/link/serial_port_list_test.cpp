// The serial port listing over a fake /dev and sysfs (two USB adapters, one without a by-id link, and a
// tty that is no USB device), and the line settings as the command line types them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "link/port_settings_lists.h"
#include "link/serial_port_list.h"

namespace zembrix {
namespace {

namespace fs = std::filesystem;

void Write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text << '\n';
}

TEST(SerialPortList, ByIdNamesAndUsbStrings) {
  const fs::path root = fs::temp_directory_path() / ("zembrix-ports-" + std::to_string(::getpid()));
  fs::remove_all(root);
  const fs::path dev = root / "dev", sys = root / "sys";
  for (const char* tty : {"ttyUSB1", "ttyUSB0", "ttyACM0", "ttyS0"}) Write(dev / tty, "");
  fs::create_directories(dev / "serial" / "by-id");
  fs::create_symlink("../../ttyUSB0", dev / "serial" / "by-id" / "usb-FTDI_FT232R_USB_UART_A1B2-if00-port0");
  // sysfs: the tty's device is an interface below the USB device that carries the strings.
  const fs::path usb0 = sys / "devices" / "usb1" / "1-1", usb1 = sys / "devices" / "usb1" / "1-2";
  Write(usb0 / "idVendor", "0403");
  Write(usb0 / "serial", "A1B2");
  Write(usb0 / "manufacturer", "FTDI");
  Write(usb0 / "product", "FT232R USB UART");
  Write(usb1 / "idVendor", "2341");
  Write(usb1 / "product", "Arduino Uno");
  for (const auto& [tty, usb] : {std::pair{"ttyUSB0", usb0}, std::pair{"ttyUSB1", usb1}}) {
    fs::create_directories(usb / "1-x:1.0" / tty);
    fs::create_directories(sys / "class" / "tty" / tty);
    fs::create_directory_symlink(usb / "1-x:1.0", sys / "class" / "tty" / tty / "device");
  }
  const std::vector<SerialPortInfo> ports = ListSerialPorts(dev.string(), sys.string());
  ASSERT_EQ(ports.size(), 3u);
  EXPECT_EQ(ports[0].path, (dev / "ttyACM0").string());
  EXPECT_EQ(ports[0].description, "");
  EXPECT_EQ(ports[1].path, (dev / "ttyUSB0").string());
  EXPECT_EQ(ports[1].by_id, (dev / "serial" / "by-id" / "usb-FTDI_FT232R_USB_UART_A1B2-if00-port0").string());
  EXPECT_EQ(ports[1].serial, "A1B2");
  EXPECT_EQ(ports[1].description, "FTDI FT232R USB UART");
  EXPECT_EQ(ports[2].by_id, "");
  EXPECT_EQ(ports[2].serial, "");
  EXPECT_EQ(ports[2].description, "Arduino Uno");
  fs::remove_all(root);
}

TEST(LineSettingsText, TypedAsTheDialogListsThem) {
  EXPECT_EQ(BaudRateOfText("115200"), br115200);
  EXPECT_EQ(BaudRateOfText("115201"), std::nullopt);
  EXPECT_EQ(ParityOfText("even"), paEven);
  EXPECT_EQ(StopBitsOfText("1.5"), sb15);
  EXPECT_EQ(DataBitsOfText("7"), da7);
  EXPECT_EQ(FlowControlOfText("zembrix"), fcZembrix);
  EXPECT_EQ(FlowControlOfText("Zembrix CTS,DTR"), fcZembrix);
  EXPECT_EQ(FlowControlOfText("software"), fcSoftware);
  EXPECT_EQ(FlowControlOfText("xon"), std::nullopt);
  EXPECT_EQ(LineSettingsText({}), "9600/None/1/8, flow control Zembrix (CTS,DTR)");
}

}  // namespace
}  // namespace zembrix
