// The device window test rig.
#include "device_test_support.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QTreeWidget>

#include "link/serial_port.h"
#include "timing/loop_time.h"

namespace zembrix::test {

const char* const kTestCatalogue = R"([Chip TestAvr]
Level1=Test
Level2=Socket
InitClass=TfrmATMEL_AVR
ItemCaption=Test AVR
Area_1_content=FLASH|Program memory, 64 words
Area_1_data=CODE,0,$3F,16
Area_2_content=EEPROM|Data EEPROM, 32 bytes
Area_2_data=EEPROM,0,$1F,8
Param_1_content=Signature|ID|ID
Param_1_icon=5
Param_1_choice1=1E9101
Param_2_content=Lock mode|LB|LOCKBITS
Param_2_icon=1
Param_2_choice1=No memory lock
Param_2_choice1_icon=6
Param_2_choice1_data=11xxxxxx,11xxxxxx
Param_2_choice2=Further programming disabled
Param_2_choice2_icon=7
Param_2_choice2_data=01xxxxxx,01xxxxxx

[Chip TestEprom]
Level1=Test
InitClass=TfrmEproms
ItemCaption=Test 2716
Area_1_content=EPROM|Memory, 2 KiB
Area_1_data=CODE,0,$7FF,8

[Chip PIC16F84A_ICP]
Level1=In circuit
InitClass=TfrmMICROCHIP_PIC_ICP
ItemCaption=Test PIC ICP
Area_1_content=Program|Program memory
Area_1_data=CODE,0,$3F,14

[Chip Orphan]
InitClass=TfrmNothing
ItemCaption=Orphan
)";

CatalogueDir::CatalogueDir(const std::vector<std::pair<QString, QString>>& files) {
  for (const auto& [name, text] : files) {
    QFile file(dir_.filePath(name));
    if (file.open(QIODevice::WriteOnly)) file.write(text.toUtf8());
  }
}

DeviceWindowRig::DeviceWindowRig() : DeviceWindowRig(kTestCatalogue) {}

DeviceWindowRig::DeviceWindowRig(const QString& catalogue_text) {
  // The in-circuit delays need a loop time; a known one spares the tests the start-up measurement.
  SetLoopTimeUs(0.01);
  window = std::make_unique<TfrmMain>();
  messages.Clear();  // whatever the shipped catalogue said
  catalogue =
      std::make_unique<CatalogueDir>(std::vector<std::pair<QString, QString>>{{"test.chp", catalogue_text}});
  Windows().LoadDeviceCatalogue({catalogue->Path()});
  // Never the machine's own ports: every test runs against the simulator.
  window->CommPort().SetDeviceName("sim");
}

DeviceWindowRig::~DeviceWindowRig() {
  window->DeviceCloseExecute();
}

void DeviceWindowRig::Open(const QString& name) {
  QAction* entry = nullptr;
  std::function<void(QMenu*)> find = [&](QMenu* menu) {
    for (QAction* action : menu->actions()) {
      if (entry != nullptr) return;
      if (action->objectName() == name && !action->menu()) entry = action;
      if (action->menu() != nullptr) find(action->menu());
    }
  };
  find(window->DeviceMenu());
  if (entry != nullptr) entry->trigger();
}

void DeviceWindowRig::Tick(const QStringList& captions) {
  QTreeWidget* areas = Frame()->lsvAreas;
  for (int i = 0; i < areas->topLevelItemCount(); ++i)
    if (captions.contains(areas->topLevelItem(i)->text(0)))
      areas->topLevelItem(i)->setCheckState(0, Qt::Checked);
}

ModalPoller::ModalPoller(std::function<void(QWidget*)> on_modal, std::function<void(QWidget*)> on_show)
    : on_modal_(std::move(on_modal)), on_show_(std::move(on_show)) {
  qApp->installEventFilter(this);
  timer_.setInterval(5);
  connect(&timer_, &QTimer::timeout, this, [this] {
    if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr && on_modal_) on_modal_(modal);
  });
  timer_.start();
}

ModalPoller::~ModalPoller() {
  qApp->removeEventFilter(this);
}

bool ModalPoller::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Show && watched->isWidgetType()) {
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->isWindow() && !widget->objectName().isEmpty()) {
      seen << widget->objectName();
      if (on_show_) on_show_(widget);
    }
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace zembrix::test
