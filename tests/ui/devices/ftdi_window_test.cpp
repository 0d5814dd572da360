// The window on an FTDI adapter (the fake libftdi with an ATmega328P model on its pins): the port dialog
// lists the FTDI device with its serial number and description, takes it as the port with another
// wiring and the RS-232 cable's inversion, and the device opened on it writes and reads the chip.
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

#include "chip_pins.h"
#include "device_test_support.h"
#include "fake_ftdi.h"
#include "link/serial_port.h"
#include "sim/chips/avr_page_chip.h"
#include "sim/chips/in_circuit_factory.h"
#include "ui/devices/device_frame.h"
#include "ui/link/port_settings_dialog.h"

using namespace zembrix;
using namespace zembrix::test;

namespace {

QString ShippedCatalogue() {
  QFile file(QStringLiteral(ZEMBRIX_SOURCE_DIR) + "/devices/icp_avr_page.chp");
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

}  // namespace

class FtdiWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void ThePortDialogTakesTheFtdiDeviceAndItsWiringAndTheDeviceWritesAndReadsThroughIt() {
    fake_ftdi::Reset();
    const IcpWiring wiring =
        *ParseWiring("CLOCK=!DTR DATAOUT=RTS DATAIN=DSR", DefaultWiring(IcpProtocol::kAvr));
    auto chip =
        std::dynamic_pointer_cast<AvrPageChip>(MakeInCircuitChip("TfrmATMEL_AVR_PAGE_ICP", "ATmega328P_ICP"));
    QVERIFY(chip != nullptr);
    auto pins = std::make_shared<fake_ftdi::ChipPins>(chip, wiring, IcpProtocol::kAvr, 0xFF);
    fake_ftdi::Device device;
    device.serial = "A50285BI";
    device.target = pins;
    const std::size_t ftdi = fake_ftdi::Plug(device);

    DeviceWindowRig rig(ShippedCatalogue());
    QString found;
    ModalPoller poller([&](QWidget* modal) {
      auto* port = qobject_cast<TfrmPortSettings*>(modal);
      if (port == nullptr || !port->isVisible()) return;
      found = port->lbFoundPorts->text();
      port->cbPort->setCurrentIndex(port->cbPort->findText("ftdi:A50285BI"));
      // The AVR column (1): clock on DTR inverted, data out on RTS, data in on DSR.
      for (const auto& [role, item] :
           {std::pair{IcpRole::kClock, "!DTR"}, std::pair{IcpRole::kDataOut, "RTS"},
            std::pair{IcpRole::kDataIn, "DSR"}}) {
        auto* cell = qobject_cast<QComboBox*>(port->tbWiring->cellWidget(static_cast<int>(role), 1));
        cell->setCurrentIndex(cell->findText(item));
      }
      port->seFtdiInverted->setValue(0xFF);
      port->bbOk->click();
    });
    rig.window->CommPortSettings->trigger();
    QVERIFY2(found.contains("ftdi:A50285BI  FT232R USB UART (FTDI)"), qPrintable(found));
    QCOMPARE(QString::fromStdString(rig.window->CommPort().DeviceName()), QString("ftdi:A50285BI"));
    QVERIFY(rig.window->AdapterSettings.wiring.avr == wiring);
    QCOMPARE(int(rig.window->AdapterSettings.ftdi.inverted_lines), 0xFF);
    QVERIFY2(rig.messages.shown.empty(), qPrintable(rig.messages.LastText()));

    rig.Open("ATmega328P_ICP");
    QVERIFY(rig.Frame() != nullptr);
    QVERIFY(!fake_ftdi::LogOf(ftdi).kernel_driver);  // opened, the serial driver set aside
    for (int i = 0; i < 256; ++i) PutByte(*rig.window->CodeGrid, i, static_cast<std::uint8_t>(i * 5 + 1));
    QTreeWidget* areas = rig.Frame()->lsvAreas;
    for (int i = 0; i < areas->topLevelItemCount(); ++i)
      areas->topLevelItem(i)->setCheckState(
          0, areas->topLevelItem(i)->text(0) == "FLASH" ? Qt::Checked : Qt::Unchecked);
    {
      ModalPoller writing({});
      rig.Frame()->tbWriteClick();
    }
    QVERIFY2(rig.messages.shown.empty(), qPrintable(rig.messages.LastText()));
    for (int p = 0; p < 128; ++p)
      QCOMPARE(chip->FlashWord(p),
               std::uint16_t(((2 * p * 5 + 1) & 0xFF) << 8 | (((2 * p + 1) * 5 + 1) & 0xFF)));
    QCOMPARE(pins->ClockAndDataTogether(), std::uint64_t{0});

    for (int i = 0; i < 256; ++i) PutByte(*rig.window->CodeGrid, i, 0);
    {
      ModalPoller reading({});
      rig.Frame()->tbReadClick();
    }
    QVERIFY2(rig.messages.shown.empty(), qPrintable(rig.messages.LastText()));
    for (int i = 0; i < 256; ++i) QCOMPARE(rig.window->CodeGrid->Image().GetByte(i), std::uint8_t(i * 5 + 1));
    rig.window->DeviceCloseExecute();
    QVERIFY(fake_ftdi::LogOf(ftdi).kernel_driver);  // given back with the device
    fake_ftdi::Reset();
  }
};

QTEST_MAIN(FtdiWindowTest)
#include "ftdi_window_test.moc"
