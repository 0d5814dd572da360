// A page-mode AVR in the window against its chip model on "sim": a firmware that avr-gcc builds for the
// ATmega328P is opened as HEX, written (erase first, verify after), and read back; a lock-out fuse asks
// before anything is sent.
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include "device_test_support.h"
#include "devices/parameters.h"
#include "sim/chips/avr_page_chip.h"
#include "ui/hex_grid.h"

using namespace zembrix;
using namespace zembrix::test;

namespace {

QString ShippedCatalogue() {
  QFile file(QStringLiteral(ZEMBRIX_SOURCE_DIR) + "/devices/icp_avr_page.chp");
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

bool Run(const QString& program, const QStringList& args, const QString& dir) {
  QProcess process;
  process.setWorkingDirectory(dir);
  process.start(program, args);
  return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
         process.exitCode() == 0;
}

// Ticks exactly the area rows with these captions (the frame starts with every area ticked).
void OnlyTick(DeviceWindowRig& rig, const QStringList& captions) {
  QTreeWidget* areas = rig.Frame()->lsvAreas;
  for (int i = 0; i < areas->topLevelItemCount(); ++i)
    areas->topLevelItem(i)->setCheckState(
        0, captions.contains(areas->topLevelItem(i)->text(0)) ? Qt::Checked : Qt::Unchecked);
}

}  // namespace

class PageAvrWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void FirmwareIsWrittenVerifiedAndReadBack() {
    if (QStandardPaths::findExecutable("avr-gcc").isEmpty()) QSKIP("avr-gcc is not installed");
    QTemporaryDir dir;
    {
      QFile source(dir.filePath("fw.c"));
      QVERIFY(source.open(QIODevice::WriteOnly));
      source.write(
          "#include <avr/io.h>\n"
          "static const char text[] __attribute__((used)) = \"in the window, a page at a time\";\n"
          "int main(void) { DDRB |= 1; for (;;) PORTB ^= 1; }\n");
    }
    QVERIFY(Run("avr-gcc", {"-mmcu=atmega328p", "-Os", "-o", "fw.elf", "fw.c"}, dir.path()));
    QVERIFY(Run("avr-objcopy", {"-O", "ihex", "-R", ".eeprom", "fw.elf", "fw.hex"}, dir.path()));
    QVERIFY(Run("avr-objcopy", {"-O", "binary", "-R", ".eeprom", "fw.elf", "fw.bin"}, dir.path()));
    QFile bin(dir.filePath("fw.bin"));
    QVERIFY(bin.open(QIODevice::ReadOnly));
    const QByteArray firmware = bin.readAll();
    QVERIFY(firmware.size() > 16);

    DeviceWindowRig rig(ShippedCatalogue());
    rig.Open("ATmega328P_ICP");
    QVERIFY(rig.Frame() != nullptr);
    auto chip = std::dynamic_pointer_cast<AvrPageChip>(rig.Windows().Simulators().PeerOf("ATmega328P_ICP"));
    QVERIFY(chip != nullptr);
    chip->SetFlashWord(300, 0x0000);  // the erase before the write clears it
    auto* erase_first = rig.Frame()->findChild<QCheckBox*>("chkEraseBeforeWrite");
    QVERIFY(erase_first != nullptr && erase_first->isVisibleTo(rig.Frame()) && erase_first->isChecked());

    rig.window->OpenImageFile(dir.filePath("fw.hex"), 0);
    OnlyTick(rig, {"FLASH"});
    {
      ModalPoller writing({});
      rig.Frame()->tbWriteClick();
    }
    QVERIFY2(rig.messages.shown.empty(), qPrintable(rig.messages.LastText()));
    // The HEX file holds the words low byte first, as the toolchain writes them.
    for (int p = 0; p < firmware.size() / 2; ++p) {
      const auto expected = static_cast<std::uint16_t>(static_cast<std::uint8_t>(firmware[2 * p + 1]) << 8 |
                                                       static_cast<std::uint8_t>(firmware[2 * p]));
      QCOMPARE(chip->FlashWord(p), expected);
    }
    QCOMPARE(chip->FlashWord(300), std::uint16_t(0xFFFF));

    // Read back over an emptied grid.
    for (int i = 0; i < firmware.size(); ++i) PutByte(*rig.window->CodeGrid, i, 0xFF);
    const MemoryImage& code = rig.window->CodeGrid->Image();
    {
      ModalPoller reading({});
      rig.Frame()->tbReadClick();
    }
    for (int p = 0; p < firmware.size() / 2; ++p) {
      QCOMPARE(code.GetByte(2 * p), static_cast<std::uint8_t>(firmware[2 * p + 1]));
      QCOMPARE(code.GetByte(2 * p + 1), static_cast<std::uint8_t>(firmware[2 * p]));
    }
    QVERIFY2(rig.messages.shown.empty(), qPrintable(rig.messages.LastText()));
  }

  void ALockOutFuseAsksFirstAndCancelSendsNothing() {
    DeviceWindowRig rig(ShippedCatalogue());
    rig.Open("ATtiny85_ICP");
    auto chip = std::dynamic_pointer_cast<AvrPageChip>(rig.Windows().Simulators().PeerOf("ATtiny85_ICP"));
    QVERIFY(chip != nullptr);
    DeviceCore& core = rig.Frame()->Core();
    for (const TNodeData& node : core.Nodes())
      if (node.IsParameter() && node.Area == "HIGHFUSE")
        QVERIFY(core.State().SetParamByChoiceText(node.Key, "1"));
    QVERIFY(core.State().SetParamByChoiceText("RSTDISBL", "Programmed"));
    OnlyTick(rig, {"HFUSE"});
    rig.messages.answers.push_back(QMessageBox::Cancel);
    rig.Frame()->tbWriteClick();
    QCOMPARE(rig.messages.shown.size(), std::size_t(1));
    QVERIFY2(rig.messages.LastText().contains("RSTDISBL"), qPrintable(rig.messages.LastText()));
    QCOMPARE(chip->Fuse(1), std::uint8_t(0xDF));
  }
};

QTEST_MAIN(PageAvrWindowTest)
#include "page_avr_window_test.moc"
