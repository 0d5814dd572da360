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
#include "ui/devices/trace_pane.h"
#include "ui/hex_grid.h"
#include "ui/main_window.h"
#include "ui/message_seam.h"

namespace zembrix {
namespace {

constexpr int kNodeIndexRole = Qt::UserRole;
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
  // The core stops a thread that is still running and gives the tabs back through the host.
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
  trvParameters = new QTreeWidget(splitter);
  trvParameters->setObjectName("trvParameters");
  trvParameters->setHeaderHidden(true);
  trvParameters->setColumnCount(1);
  trvParameters->setIndentation(19);
  trvParameters->setIconSize(QSize(16, 16));
  // Choice texts are edited in place (the ID to write, for example); a click picks a choice.
  trvParameters->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
  connect(trvParameters, &QTreeWidget::itemClicked, this,
          [this](QTreeWidgetItem* item) { RunShowingErrors(this, [&] { trvParametersClick(item); }); });
  connect(trvParameters, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) {
    if (!filling_) RunShowingErrors(this, [&] { NodeTextEdited(item); });
  });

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
    core_->SetAreaTicked(static_cast<std::size_t>(lsvAreas->indexOfTopLevelItem(item)),
                         item->checkState(0) == Qt::Checked);
    StoreTicks();
  });
  memLog = new QPlainTextEdit(splitter);
  memLog->setObjectName("memLog");
  memLog->setReadOnly(true);
  memLog->setMaximumBlockCount(1000);
  memLog->setPlaceholderText(tr("Device log: what each operation did"));
  memLog->setLineWrapMode(QPlainTextEdit::NoWrap);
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
}

bool TfrmDevice::CreateFrame(const DeviceCatalogue& catalogue, const std::string& name,
                             std::optional<DescriptionError>* error) {
  std::optional<DescriptionError> stopped;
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
  for (std::size_t i = 0; i < ticks.size(); ++i) core_->SetAreaTicked(i, ticks[i]);
  if (!core_->OperationAvailable(DeviceOperation::opErase)) {
    tbErase->setEnabled(false);
    tbErase->setToolTip(tr("Erase device: not available for this device"));
  }
  if (core_->EraseBeforeWrite()) {
    core_->SetEraseBeforeWrite(chkEraseBeforeWrite->isChecked());
    chkEraseBeforeWrite->setVisible(true);
  }
  FillTree();
  FillAreas();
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

void TfrmDevice::FillTree() {
  filling_ = true;
  trvParameters->clear();
  node_items_.clear();
  const TNodesData& nodes = core_->Nodes();
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const TNodeData& node = nodes[i];
    QTreeWidgetItem* item = nullptr;
    if (node.IsParameter() || node.Parent >= static_cast<std::int32_t>(node_items_.size())) {
      item = new QTreeWidgetItem(trvParameters);
    } else {
      item = new QTreeWidgetItem(node_items_[static_cast<std::size_t>(node.Parent)]);
      item->setFlags(item->flags() | Qt::ItemIsEditable);
    }
    item->setData(0, kNodeIndexRole, static_cast<int>(i));
    node_items_.push_back(item);
  }
  filling_ = false;
  RefreshTree();
}

void TfrmDevice::RefreshTree() {
  if (!core_) return;
  filling_ = true;
  const TNodesData& nodes = core_->Nodes();
  for (std::size_t i = 0; i < nodes.size() && i < node_items_.size(); ++i) {
    const TNodeData& node = nodes[i];
    QTreeWidgetItem* item = node_items_[i];
    item->setIcon(0, ParameterIcon(node.ImageIndex));
    QFont font = trvParameters->font();
    if (node.IsParameter()) {
      // A value that did not come from the chip or from the user is a guess: it says so, in grey italics,
      // and a Read that could not decode it marks it "(not read)".
      const bool confirmed = IsConfirmed(node) || node.Selected < 0;
      item->setText(0, Text(node.Origin == ValueOrigin::voNotRead ? ParameterLine(node) : node.Text));
      item->setToolTip(0, node.Selected < 0 ? QString() : QString(ValueOriginText(node.Origin)));
      font.setItalic(!confirmed);
      item->setForeground(
          0, confirmed ? trvParameters->palette().text() : trvParameters->palette().placeholderText());
    } else {
      // The chosen choice of each parameter stands out.
      item->setText(0, Text(node.Text));
      font.setBold(static_cast<std::size_t>(node.Parent) < nodes.size() &&
                   nodes[static_cast<std::size_t>(node.Parent)].Selected == static_cast<std::int32_t>(i));
    }
    item->setFont(0, font);
  }
  filling_ = false;
}

void TfrmDevice::Report(const QString& line) {
  memLog->appendPlainText(QTime::currentTime().toString("HH:mm:ss") + "  " + line);
  if (DeviceWindows* windows = DeviceWindowsOf(*main_)) windows->ShowOperationStatus(line);
}

void TfrmDevice::StoreTicks() {
  std::vector<bool> ticks;
  for (std::size_t i = 0; i < core_->Areas().size(); ++i) ticks.push_back(core_->IsAreaTicked(i));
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
    item->setCheckState(0, core_->IsAreaTicked(i) ? Qt::Checked : Qt::Unchecked);
    const QString tip = lsvAreasInfoTip(static_cast<int>(i));
    item->setToolTip(0, tip);
    item->setToolTip(1, tip);
  }
  lsvAreas->resizeColumnToContents(0);
  lsvAreas->header()->resizeSection(0, std::max(70, lsvAreas->header()->sectionSize(0)));
  filling_ = false;
}

QString TfrmDevice::lsvAreasInfoTip(int row) const {
  if (!core_ || row < 0 || static_cast<std::size_t>(row) >= core_->Areas().size()) return {};
  return Text(core_->Areas()[static_cast<std::size_t>(row)].Description) + "\n";
}

void TfrmDevice::trvParametersClick(QTreeWidgetItem* item) {
  if (item == nullptr || !core_) return;
  ClickNode(core_->Nodes(), item->data(0, kNodeIndexRole).toInt());
  RefreshTree();
}

void TfrmDevice::NodeTextEdited(QTreeWidgetItem* item) {
  if (item == nullptr || !core_) return;
  EditChoiceText(core_->Nodes(), item->data(0, kNodeIndexRole).toInt(), item->text(0).toStdString());
  RefreshTree();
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
    AskUser({this, QMessageBox::Critical, QString::fromLatin1(kThreadExceptionCaption),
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
