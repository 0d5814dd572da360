// The device menu, opening devices, and the hooks of the main window's Settings menu.
#include "ui/devices/device_windows.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>

#include <algorithm>
#include <stdexcept>

#include "devices/device_classes.h"
#include "devices/device_switch.h"
#include "link/port_settings_lists.h"
#include "link/serial_port.h"
#include "text/translate.h"
#include "timing/loop_time.h"
#include "ui/devices/device_frame.h"
#include "ui/devices/family_frames.h"
#include "ui/devices/main_thread_bridge.h"
#include "ui/diagnostics/performance_test_window.h"
#include "ui/hex_grid.h"
#include "ui/link/port_settings_dialog.h"
#include "ui/main_window.h"
#include "ui/message_seam.h"

namespace zembrix {

DeviceWindows::DeviceWindows(TfrmMain& main) : QObject(&main), main_(main) {
  setObjectName("DeviceWindows");
  InstallMainThreadBridge();
  StatusOperation = new QLabel(&main);
  StatusOperation->setObjectName("StatusOperation");
  // It shares the bar with the port's status instead of pushing it out; the full line is in its tip and
  // in the device log.
  main.statusBar()->addPermanentWidget(StatusOperation, 0);
  // The port's status may give way too, or the bar would push the operation line out of the window.
  main.StatusPanel1->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  main.OpenDevice = [this](const QString& name) { OpenDevice(name); };
  main.OnCommPortSettings = [this] {
    TfrmPortSettings dialog(&main_, main_.CommPort(), main_.AdapterSettings);
    dialog.exec();
    // The open device's next routine goes through the adapter chosen now.
    if (TfrmDevice* frame = Frame()) frame->Host().adapter = main_.AdapterSettings;
  };
  main.ConfirmDeviceOpen = [this](const QString& name) { return ConfirmDeviceOpen(name); };
  main.OnPerformanceTest = [this] {
    TfrmPerfomanceTest window(&main_);
    window.exec();
  };
}

DeviceWindows::~DeviceWindows() {
  // The window's hooks must not outlive this object.
  main_.OpenDevice = nullptr;
  main_.OnCommPortSettings = nullptr;
  main_.OnPerformanceTest = nullptr;
  main_.ConfirmDeviceOpen = nullptr;
}

void DeviceWindows::LoadDeviceCatalogue(const std::vector<std::filesystem::path>& dirs) {
  ClearMenu();
  catalogue_loaded_ = true;
  loaded_ = dirs.empty() ? zembrix::LoadDeviceCatalogue() : zembrix::LoadDeviceCatalogue(dirs);
  BuildMenu(main_.DeviceMenu(), loaded_.menu);
  if (!loaded_.errors.empty())
    AskUser({&main_, QMessageBox::Warning, tr("Device catalogue"),
             QString::fromStdString(FormatCatalogueErrors(loaded_.errors)), QMessageBox::Ok,
             QMessageBox::Ok});
}

void DeviceWindows::ClearMenu() {
  // A deleted action leaves the menus it was in; a deleted submenu takes its entries with it.
  for (const QPointer<QObject>& object : menu_objects_) delete object.data();
  menu_objects_.clear();
}

namespace {

// The words of the shipped catalogue's menu that the catalogues translate (the chips' names stay).
[[maybe_unused]] constexpr const char* kCatalogueMenuWords[] = {TrMark("Socket"), TrMark("In circuit")};

// The letters the menu's entries already use as mnemonics.
std::string TakenMnemonics(const QMenu* menu) {
  std::string taken;
  for (const QAction* action : menu->actions()) {
    const QString text = action->text();
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
      if (text[i] != '&') continue;
      if (text[i + 1] != '&') taken += static_cast<char>(text[i + 1].toLower().toLatin1());
      ++i;
    }
  }
  return taken;
}

}  // namespace

void DeviceWindows::BuildMenu(QMenu* menu, const MenuEntry& entry) {
  // Every entry can be reached from the keyboard: each gets a letter of its own in this menu; an
  // ampersand of the catalogue's caption is shown as written.
  std::vector<std::string> captions;
  for (const MenuEntry& child : entry.Children) captions.emplace_back(Tr(child.Caption.c_str()));
  const std::vector<std::string> shown = MnemonicCaptions(captions, TakenMnemonics(menu));
  for (std::size_t i = 0; i < entry.Children.size(); ++i) {
    const MenuEntry& child = entry.Children[i];
    const QString caption = QString::fromStdString(shown[i]);
    if (child.IsDevice) {
      auto* action = new QAction(caption, menu);
      const QString name = QString::fromStdString(child.Name);
      action->setObjectName(name);
      connect(action, &QAction::triggered, &main_, [this, name] { main_.DeviceOpenExecute(name); });
      menu->addAction(action);
      menu_objects_.emplace_back(action);
    } else {
      QMenu* sub = menu->addMenu(caption);
      menu_objects_.emplace_back(sub);
      BuildMenu(sub, child);
    }
  }
}

void DeviceWindows::OpenDevice(const QString& name) {
  const std::string device = name.toStdString();
  const std::string init_class = loaded_.catalogue.ReadString("Chip " + device, "InitClass");
  const TConstructorType* family = FindDeviceClass(init_class);
  if (family == nullptr) return;

  simulators_.AttachIfSimulated(loaded_.catalogue, device, main_.CommPort());
  std::unique_ptr<TfrmDevice> frame = CreateFamilyFrame(*family, main_);
  frame->BeforeOperation = [this, device] {
    simulators_.AttachIfSimulated(loaded_.catalogue, device, main_.CommPort());
  };
  std::optional<DescriptionError> stopped;
  if (!frame->CreateFrame(loaded_.catalogue, device, &stopped)) return;
  const int panel_width = frame->PreferredWidth();
  main_.PlaceDeviceFrame(frame.release());
  main_.MakeRoomForDevicePanel(panel_width);
  // What a file opened before the device holds must reach the chip as it would had the device come first.
  main_.FitImagesToByteOrder();
  if (stopped) throw std::runtime_error(stopped->key + ": " + stopped->message);
}

bool DeviceWindows::ConfirmDeviceOpen(const QString& name) {
  // An image the device would cut to the chip's size is asked about as File > Open asks: save, discard or
  // stay with the device open now.
  const auto cut = ImagesCutByOpening(loaded_.catalogue, name.toStdString(), main_.CodeGrid->DataCount(),
                                      main_.EEPROMGrid->DataCount());
  for (const GridSetup::Target target : cut) {
    THexGrid* grid = target == GridSetup::Target::kCode ? main_.CodeGrid : main_.EEPROMGrid;
    if (!main_.ConfirmDiscard(grid)) return false;
  }
  return true;
}

void DeviceWindows::ShowOperationStatus(const QString& line) {
  StatusOperation->setText(line);
  StatusOperation->setToolTip(line);
  // As wide as the line, but never more than half the bar: the port's status keeps the rest.
  StatusOperation->setMaximumWidth(std::max(100, main_.statusBar()->width() / 2));
}

TfrmDevice* DeviceWindows::Frame() const {
  return qobject_cast<TfrmDevice*>(main_.DeviceFrame());
}

void DeviceWindows::FinishStart() {
  // The in-circuit PIC delays need the time of one busy-wait round; it is measured once, on a thread of
  // its own, which would otherwise compete with the window's first frame for the processor.
  StartLoopTimeMeasurement();
  if (!catalogue_loaded_) LoadDeviceCatalogue();
}

DeviceWindows& InstallDeviceWindows(TfrmMain& main) {
  if (DeviceWindows* existing = DeviceWindowsOf(main)) return *existing;
  return *new DeviceWindows(main);
}

DeviceWindows* DeviceWindowsOf(TfrmMain& main) {
  return main.findChild<DeviceWindows*>("DeviceWindows", Qt::FindDirectChildrenOnly);
}

}  // namespace zembrix
