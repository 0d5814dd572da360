// The device frame: its controls, the description shown in them, and the operation buttons.
#include "ui/devices/device_frame.h"

#include <QAction>
#include <QCheckBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "devices/device_classes.h"
#include "devices/operation_runner.h"
#include "devices/operation_summary.h"
#include "devices/parameters.h"
#include "link/comm_errors.h"
#include "link/main_thread_calls.h"
#include "text/translate.h"
#include "ui/devices/connecting_window.h"
#include "ui/devices/device_windows.h"
#include "ui/devices/frame_operation.h"
#include "ui/devices/parameter_icons.h"
#include "ui/devices/parameter_tree.h"
#include "ui/devices/trace_pane.h"
#include "ui/hex_grid.h"
#include "ui/main_window.h"
#include "ui/message_seam.h"

namespace zembrix {
namespace {

const QString kVerifyAfterWriteKey = "chkVerifyAfterWrite_Checked";
const QString kEraseBeforeWriteKey = "chkEraseBeforeWrite_Checked";

QString TicksKey(const std::string& device) {
  return "DeviceAreas_" + QString::fromStdString(device);
}

QString Text(const std::string& text) {
  return QString::fromStdString(text);
}

}  // namespace

TfrmDevice::TfrmDevice(TfrmMain& main, bool in_circuit) : main_(&main), in_circuit_(in_circuit) {
  setObjectName("frmDevice");
  host_.code = &main.Images().code;
  host_.eeprom = &main.Images().eeprom;
  host_.comm = &main.CommPort();
  host_.swap_hex_bytes = main.SwapHexBytes;
  host_.adapter = main.AdapterSettings;
  host_.changed = [this] { ApplyHostToWindow(); };
  BuildControls();
}

TfrmDevice::~TfrmDevice() {
  // The tree lets go of the state before the core holding it goes; the core stops a thread that is still
  // running and gives the tabs back through the host.
  trvParameters->SetState(nullptr);
  core_.reset();
  host_.code_tab_caption = kCodeTabDefaultCaption;
  host_.eeprom_tab_visible = false;
  // Files opened from now on are read as with no device: high byte first.
  host_.swap_hex_bytes = false;
  ApplyHostToWindow();
  // The last result line was this device's.
  if (main_ != nullptr)
    if (DeviceWindows* windows = DeviceWindowsOf(*main_)) windows->ShowOperationStatus(QString());
}

void TfrmDevice::BuildControls() {
  auto* pnDevice = new QVBoxLayout(this);
  pnDevice->setContentsMargins(0, 0, 0, 0);
  pnDevice->setSpacing(2);

  auto* pnlDevName = new QWidget(this);
  pnlDevName->setObjectName("pnlDevName");
  pnlDevName->setAutoFillBackground(true);
  pnlDevName->setStyleSheet("#pnlDevName { background-color: #202040; } QLabel { color: white; }");
  auto* name_row = new QHBoxLayout(pnlDevName);
  name_row->setContentsMargins(6, 3, 6, 3);
  name_row->addWidget(new QLabel(tr("Device:"), pnlDevName));
  lblDeviceName = new QLabel(pnlDevName);
  lblDeviceName->setObjectName("lblDeviceName");
  QFont bold = lblDeviceName->font();
  bold.setBold(true);
  lblDeviceName->setFont(bold);
  lblDeviceName->setStyleSheet("QLabel { color: yellow; }");
  name_row->addWidget(lblDeviceName, 1);
  pnDevice->addWidget(pnlDevName);

  auto* pnlFusesLabel = new QLabel(tr("Parameters:"), this);
  pnlFusesLabel->setObjectName("pnlFusesLabel");
  pnDevice->addWidget(pnlFusesLabel);

  auto* splitter = new QSplitter(Qt::Vertical, this);
  splitter->setObjectName("Splitter1");
  splitter->setHandleWidth(4);
  splitter->setChildrenCollapsible(false);
  trvParameters = new ParameterTree(splitter);
  trvParameters->setObjectName("trvParameters");

  lsvAreas = new QTreeWidget(splitter);
  lsvAreas->setObjectName("lsvAreas");
  lsvAreas->setToolTip(tr("Device Areas"));
  lsvAreas->setRootIsDecorated(false);
  lsvAreas->setColumnCount(2);
  lsvAreas->setHeaderLabels({tr("Device area"), tr("Description")});
  lsvAreas->header()->setMinimumSectionSize(70);
  lsvAreas->header()->resizeSection(0, 70);
  lsvAreas->header()->setStretchLastSection(true);
  lsvAreas->setStyleSheet(
      "QTreeWidget::item { border-right: 1px solid #d8d8d8; border-bottom: 1px solid #d8d8d8; }");
  connect(lsvAreas, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) {
    if (filling_ || !core_) return;
    core_->State().SetAreaTicked(static_cast<std::size_t>(lsvAreas->indexOfTopLevelItem(item)),
                                 item->checkState(0) == Qt::Checked);
    StoreTicks();
  });
  memLog = new QPlainTextEdit(splitter);
  memLog->setObjectName("memLog");
  memLog->setReadOnly(true);
  memLog->setMaximumBlockCount(1000);
  memLog->setPlaceholderText(tr("Device log: what each operation did"));
  // Long lines (a failure's cause, a file's path) wrap instead of running out of the panel.
  memLog->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  // The log with its trace switch above it.
  auto* log_pane = new QWidget(splitter);
  auto* log_layout = new QVBoxLayout(log_pane);
  log_layout->setContentsMargins(0, 0, 0, 0);
  log_layout->setSpacing(2);
  chkTrace = new TracePane(main_->CommPort(), memLog, log_pane);
  log_layout->addWidget(chkTrace);
  log_layout->addWidget(memLog);
  splitter->addWidget(trvParameters);
  splitter->addWidget(lsvAreas);
  splitter->addWidget(log_pane);
  splitter->setStretchFactor(0, 1);
  splitter->setStretchFactor(1, 0);
  splitter->setStretchFactor(2, 0);
  splitter->setSizes({200, 98, 70});
  pnDevice->addWidget(splitter, 1);

  tlbButtons = new QToolBar(this);
  tlbButtons->setObjectName("tlbButtons");
  tlbButtons->setIconSize(QSize(32, 32));
  // A word under each picture: a new user need not guess what the pictures mean.
  tlbButtons->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  auto button = [this](const char* name, const QString& text, const QString& hint, DeviceButton picture,
                       void (TfrmDevice::*handler)()) {
    QAction* action = tlbButtons->addAction(DeviceButtonIcon(picture), text);
    action->setObjectName(name);
    action->setToolTip(hint);
    connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    return action;
  };
  tbRead = button("tbRead", tr("Read"), tr("Read device"), DeviceButton::kRead, &TfrmDevice::tbReadClick);
  tbVerify = button("tbVerify", tr("Verify"), tr("Verify device"), DeviceButton::kVerify,
                    &TfrmDevice::tbVerifyClick);
  tbWrite =
      button("tbWrite", tr("Write"), tr("Programm device"), DeviceButton::kWrite, &TfrmDevice::tbWriteClick);
  tbErase =
      button("tbErase", tr("Erase"), tr("Erase device"), DeviceButton::kErase, &TfrmDevice::tbEraseClick);
  tbBlankCheck = button("tbBlankCheck", tr("Blank"), tr("Blank check"), DeviceButton::kBlankCheck,
                        &TfrmDevice::tbBlankCheckClick);
  tbStop = button("tbStop", tr("Reinit"), tr("ReInit"), DeviceButton::kReInit, &TfrmDevice::tbStopClick);
  tbBlankCheck->setVisible(!in_circuit_);
  tbStop->setVisible(!in_circuit_);
  pnDevice->addWidget(tlbButtons);

  // A write is only done when the chip holds what was written; the choice is remembered.
  chkVerifyAfterWrite = new QCheckBox(tr("Verify after write"), this);
  chkVerifyAfterWrite->setObjectName("chkVerifyAfterWrite");
  chkVerifyAfterWrite->setChecked(main_->ReadSetting(kVerifyAfterWriteKey, "1") != "0");
  connect(chkVerifyAfterWrite, &QCheckBox::toggled, this, [this](bool checked) {
    RunShowingErrors(this, [&] { main_->WriteSetting(kVerifyAfterWriteKey, checked ? "1" : "0"); });
  });
  btnAskAgain = new QPushButton(tr("Ask again"), this);
  btnAskAgain->setObjectName("btnAskAgain");
  btnAskAgain->setFlat(true);
  btnAskAgain->setToolTip(tr(
      "Ask again before erasing and writing fuses: some questions were answered with \"Do not ask again\""));
  connect(btnAskAgain, &QPushButton::clicked, this, [this] {
    for (const char* key : kDestructiveQuestionKeys) main_->WriteSetting(DoNotAskKey(key), "0");
    UpdateAskAgain();
  });
  auto* options = new QHBoxLayout;
  options->addWidget(chkVerifyAfterWrite);
  options->addStretch();
  options->addWidget(btnAskAgain);
  pnDevice->addLayout(options);
  UpdateAskAgain();

  // Shown for the families whose Write erases the chip first; the choice is remembered too.
  chkEraseBeforeWrite = new QCheckBox(tr("Erase before write"), this);
  chkEraseBeforeWrite->setObjectName("chkEraseBeforeWrite");
  chkEraseBeforeWrite->setToolTip(
      tr("Flash programming can only clear bits: erase the chip before writing its flash. Pages that are all "
         "0xFF are never programmed."));
  chkEraseBeforeWrite->setChecked(main_->ReadSetting(kEraseBeforeWriteKey, "1") != "0");
  chkEraseBeforeWrite->setVisible(false);
  connect(chkEraseBeforeWrite, &QCheckBox::toggled, this, [this](bool on) {
    if (core_ && core_->EraseBeforeWrite()) core_->SetEraseBeforeWrite(on);
    RunShowingErrors(this, [&] { main_->WriteSetting(kEraseBeforeWriteKey, on ? "1" : "0"); });
  });
  pnDevice->addWidget(chkEraseBeforeWrite);

  // Shown for the parts with a factory calibration that their erase clears; checked whenever a device
  // opens, so that no earlier choice spoils the next chip.
  chkKeepCalibration = new QCheckBox(tr("Keep the chip's calibration"), this);
  chkKeepCalibration->setObjectName("chkKeepCalibration");
  chkKeepCalibration->setToolTip(
      tr("Read the chip's factory calibration (the oscillator word at the end of program memory and the "
         "band-gap bits) before erasing it and write it back afterwards. Untick it only to write the "
         "image's word and the BG parameter instead."));
  chkKeepCalibration->setVisible(false);
  connect(chkKeepCalibration, &QCheckBox::toggled, this, [this](bool on) {
    if (core_ && core_->KeepCalibration()) core_->SetKeepCalibration(on);
  });
  pnDevice->addWidget(chkKeepCalibration);
}

bool TfrmDevice::CreateFrame(const DeviceCatalogue& catalogue, const std::string& name,
                             std::optional<DescriptionError>* error) {
  std::optional<DescriptionError> stopped;
  trvParameters->SetState(nullptr);
  core_ = OpenDevice(catalogue, name, host_, &stopped);
  if (!core_) return false;
  core_->SetConnectHandler([this](DeviceCore& device) {
    TfrmConnecting connecting(this, device);
    connecting.exec();
    return device.Connected();
  });
  lblDeviceName->setText(Text(core_->ItemCaption));
  // The areas ticked when this device was last used (every area the first time).
  const QString stored = main_->ReadSetting(TicksKey(core_->DeviceName), "\x01");
  const std::vector<bool> ticks =
      TicksFromText(core_->Areas().size(),
                    stored == "\x01" ? std::nullopt : std::optional<std::string>(stored.toStdString()));
  for (std::size_t i = 0; i < ticks.size(); ++i) core_->State().SetAreaTicked(i, ticks[i]);
  if (!core_->OperationAvailable(DeviceOperation::opErase)) {
    tbErase->setEnabled(false);
    tbErase->setToolTip(tr("Erase device: not available for this device"));
  }
  // An in-circuit family that can tell an erased chip offers Blank check as well.
  if (in_circuit_ && core_->OperationAvailable(DeviceOperation::opBlankCheck)) tbBlankCheck->setVisible(true);
  if (core_->EraseBeforeWrite()) {
    core_->SetEraseBeforeWrite(chkEraseBeforeWrite->isChecked());
    chkEraseBeforeWrite->setVisible(true);
  }
  if (core_->KeepCalibration()) {
    chkKeepCalibration->setChecked(true);
    chkKeepCalibration->setVisible(true);
  }
  trvParameters->SetState(&core_->State());
  FillAreas();
  // The check boxes follow the ticks, whoever sets them.
  core_->State().Subscribe([this](const DeviceChange& change) {
    if (change.kind != DeviceChangeKind::kTicks) return;
    filling_ = true;
    for (int i = 0; i < lsvAreas->topLevelItemCount(); ++i)
      lsvAreas->topLevelItem(i)->setCheckState(
          0, core_->State().IsAreaTicked(static_cast<std::size_t>(i)) ? Qt::Checked : Qt::Unchecked);
    filling_ = false;
  });
  if (error != nullptr) *error = std::move(stopped);
  return true;
}

void TfrmDevice::ApplyHostToWindow() {
  if (main_ == nullptr) return;
  main_->SetCodeTabCaption(Text(host_.code_tab_caption));
  main_->SetEepromTab(host_.eeprom_tab_visible, Text(host_.eeprom_tab_caption));
  main_->SwapHexBytes = host_.swap_hex_bytes;
  main_->UpdateStatusBar();
  // A device may change the cell size and range of the shown image: the size buttons and the range fields
  // follow, so that they never describe an image that is no longer there.
  main_->UpdateToolBarExecute();
  RunShowingErrors(main_, [this] { main_->ShowGridRange(); });
}

void TfrmDevice::Report(const QString& line) {
  memLog->appendPlainText(QTime::currentTime().toString("HH:mm:ss") + "  " + line);
  if (DeviceWindows* windows = DeviceWindowsOf(*main_)) windows->ShowOperationStatus(line);
}

void TfrmDevice::StoreTicks() {
  std::vector<bool> ticks;
  for (std::size_t i = 0; i < core_->Areas().size(); ++i) ticks.push_back(core_->State().IsAreaTicked(i));
  main_->WriteSetting(TicksKey(core_->DeviceName), QString::fromStdString(TicksText(ticks)));
}

void TfrmDevice::UpdateAskAgain() {
  bool any = false;
  for (const char* key : kDestructiveQuestionKeys) any = any || main_->ReadSetting(DoNotAskKey(key)) == "1";
  btnAskAgain->setVisible(any);
}

void TfrmDevice::FillAreas() {
  filling_ = true;
  lsvAreas->clear();
  for (std::size_t i = 0; i < core_->Areas().size(); ++i) {
    const TAreaData& area = core_->Areas()[i];
    auto* item = new QTreeWidgetItem(lsvAreas, {Text(area.Caption), Text(area.Description)});
    item->setFlags((item->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsEditable);
    item->setCheckState(0, core_->State().IsAreaTicked(i) ? Qt::Checked : Qt::Unchecked);
    const QString tip = lsvAreasInfoTip(static_cast<int>(i));
    item->setToolTip(0, tip);
    item->setToolTip(1, tip);
  }
  lsvAreas->resizeColumnToContents(0);
  lsvAreas->header()->resizeSection(0, std::max(70, lsvAreas->header()->sectionSize(0)));
  filling_ = false;
}

int TfrmDevice::PreferredWidth() const {
  // The views' column hints are theirs to give (protected in the tree view), asked through the base.
  auto list_width = [](const QTreeWidget* list, int fixed, int column) {
    const int contents = static_cast<const QAbstractItemView*>(list)->sizeHintForColumn(column);
    return fixed + contents + 2 * list->frameWidth() + list->verticalScrollBar()->sizeHint().width() + 8;
  };
  const int areas = list_width(lsvAreas, lsvAreas->header()->sectionSize(0), 1);
  const int parameters = list_width(trvParameters, trvParameters->indentation(), 0);
  return std::max({areas, parameters, tlbButtons->sizeHint().width(), layout()->minimumSize().width()});
}

QString TfrmDevice::lsvAreasInfoTip(int row) const {
  if (!core_ || row < 0 || static_cast<std::size_t>(row) >= core_->Areas().size()) return {};
  return Text(core_->Areas()[static_cast<std::size_t>(row)].Description) + "\n";
}

void TfrmDevice::RunOperation(DeviceOperation operation) {
  if (!core_) return;
  RunShowingErrors(this, [&] {
    // The adapter settings may have changed in the port dialog since the device was opened.
    if (main_ != nullptr) host_.adapter = main_->AdapterSettings;
    OperationRequest request;
    request.operation = operation;
    request.verify_after_write = chkVerifyAfterWrite->isChecked();
    FrameOperation window(*this);
    OperationPipeline(*core_, window, window).Run(request);
  });
}

void TfrmDevice::ShowOperationEnd(DeviceOperation operation, const std::string& thread_error, bool aborted,
                                  bool timed_out) {
  if (timed_out) {
    ShowErrorBox(this, tr("%1\nNothing came from the programmer for %2 s, the time-out of the port settings "
                          "(Settings > Comm port settings).")
                           .arg(QString::fromUtf8(Tr(kProgrammerStoppedAnswering)))
                           .arg(main_->CommPort().OperationTimeout()));
  } else if (aborted && !thread_error.empty()) {
    // The user asked for it: information, not an error.
    AskUser({this, QMessageBox::Information, tr("Operation aborted"),
             tr("%1 was aborted. What it had done until then stays as it is.")
                 .arg(QString::fromUtf8(Tr(OperationName(operation)))),
             QMessageBox::Ok, QMessageBox::Ok});
  } else if (!thread_error.empty()) {
    AskUser({this, QMessageBox::Critical, QString::fromUtf8(Tr(kThreadExceptionCaption)),
             QString::fromStdString(thread_error), QMessageBox::Ok, QMessageBox::Ok});
  }
}

void TfrmDevice::tbReadClick() {
  RunOperation(DeviceOperation::opRead);
}

void TfrmDevice::tbVerifyClick() {
  RunOperation(DeviceOperation::opVerify);
}

void TfrmDevice::tbWriteClick() {
  RunOperation(DeviceOperation::opWrite);
}

void TfrmDevice::tbEraseClick() {
  RunOperation(DeviceOperation::opErase);
}

void TfrmDevice::tbBlankCheckClick() {
  RunOperation(DeviceOperation::opBlankCheck);
}

void TfrmDevice::tbStopClick() {
  if (!core_) return;
  RunShowingErrors(this, [&] {
    if (BeforeOperation) BeforeOperation();
    core_->ReInit();
  });
}

}  // namespace zembrix
