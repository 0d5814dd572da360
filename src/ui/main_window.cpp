// TfrmMain: construction of the window (layout, actions, menus, toolbar, status bar), the active-grid
// rule, the toolbar handlers, the status bar, the device tab, and start-up and shut-down.
#include "ui/main_window.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include "devices/watched_comm.h"
#include "files/crc_models.h"
#include "image/value_width.h"
#include "link/port_settings_lists.h"
#include "link/serial_port.h"
#include "ui/about_dialog.h"
#include "ui/combo_dig_edit.h"
#include "ui/devices/device_windows.h"
#include "ui/goto_search_dialogs.h"
#include "ui/grid_settings_dialog.h"
#include "ui/hex_grid.h"
#include "ui/message_seam.h"
#include "ui/window_font.h"

namespace zembrix {
namespace {

QIcon StandardIcon(QStyle::StandardPixmap pixmap) {
  return QApplication::style()->standardIcon(pixmap);
}

}  // namespace

TfrmMain::TfrmMain(QWidget* parent) : QMainWindow(parent) {
  setObjectName("frmMain");
  setFont(WindowFont());
  setGeometry(125, 144, 698, 451);
  setAcceptDrops(true);
  // Watched for signs of life, so that an operation whose programmer falls silent ends at its time-out.
  comm_port_ = std::make_unique<WatchedComm>();
  workspace_ = std::make_unique<Workspace>();
  ApplyMainPortDesign(*comm_port_);

  CreateActions();

  // Left: the two grids on their tabs; right: the "Data edit" and "Device" pages; a splitter between.
  Splitter1 = new QSplitter(Qt::Horizontal, this);
  Splitter1->setObjectName("Splitter1");
  Splitter1->setHandleWidth(6);  // wide enough to find and drag
  Splitter1->setOpaqueResize(true);
  Splitter1->setChildrenCollapsible(false);
  Panel1 = new QWidget(Splitter1);
  Panel1->setObjectName("Panel1");
  auto* panel_layout = new QVBoxLayout(Panel1);
  panel_layout->setContentsMargins(0, 0, 0, 0);
  PageControl1 = new QTabWidget(Panel1);
  PageControl1->setObjectName("PageControl1");
  panel_layout->addWidget(PageControl1);
  CodeGrid = CreateGrid("CodeGrid", workspace_->code);
  EEPROMGrid = CreateGrid("EEPROMGrid", workspace_->eeprom);
  TabSheet1 = CodeGrid;
  TabSheet2 = EEPROMGrid;
  PageControl1->addTab(CodeGrid, tr("Data"));
  PageControl1->addTab(EEPROMGrid, tr("EEPROM memory"));
  PageControl1->setTabVisible(1, false);

  PageControl = new QTabWidget(Splitter1);
  PageControl->setObjectName("PageControl");
  PageControl->tabBar()->setMouseTracking(true);  // hot-tracking tabs
  tsEditing = CreateEditPage();
  PageControl->addTab(tsEditing, tr("Data edit"));
  tshDevice = new QWidget;
  tshDevice->setObjectName("tshDevice");
  auto* device_layout = new QVBoxLayout(tshDevice);
  device_layout->setContentsMargins(0, 0, 0, 0);
  PageControl->addTab(tshDevice, tr("Device"));
  PageControl->setCurrentWidget(tsEditing);
  Splitter1->addWidget(Panel1);
  Splitter1->addWidget(PageControl);
  // While the stored placement and splitter position come back the pages take up the difference, so the
  // stored width of the grids holds; after that, both sides keep their share of the width (see showEvent).
  Splitter1->setStretchFactor(0, 0);
  Splitter1->setStretchFactor(1, 1);
  setCentralWidget(Splitter1);

  CreateMenus();
  CreateToolBar();
  CreateStatusBar();
  FitFirstWindow();

  connect(PageControl1, &QTabWidget::currentChanged, this, [this] { PageControl1Change(); });
  for (ImageDocument* document : {&workspace_->code, &workspace_->eeprom})
    document->Subscribe([this, document](DocumentChange change) { DocumentChanged(*document, change); });

  FormCreate();
}

TfrmMain::~TfrmMain() {
  // Written again when the window goes, as on closing; only once the stored values were read back, so a
  // window that was never shown cannot overwrite the user's settings with design values.
  if (settings_restored_) RunShowingErrors(nullptr, [this] { SaveStoredProperties(); });
  DeviceCloseExecute();
  // Tearing down the controls moves the focus and the current tab; their notifications must not reach
  // this window's handlers once it is half destroyed.
  for (QObject* child : findChildren<QObject*>()) QObject::disconnect(child, nullptr, this, nullptr);
  // The grids borrow the workspace, which goes with this object's members, before the base class deletes
  // the child widgets.
  delete CodeGrid;
  delete EEPROMGrid;
}

void TfrmMain::FitFirstWindow() {
  // The first window shows all sixteen columns of the Data grid beside the "Data edit" page in the HEX,
  // DEC and ASCII views of bytes and in the HEX view of words (as a word device opens); stored placement
  // and splitter position, once there are any, replace this when the window is shown. A device frame
  // makes room for itself when it comes (MakeRoomForDevicePanel).
  THexGrid* grid = CodeGrid;
  int widest_cell = grid->CellTextWidthFor(TViewMode::vmHEX, DataSize::dsWord);
  for (const TViewMode mode : {TViewMode::vmHEX, TViewMode::vmDEC, TViewMode::vmASCII})
    widest_cell = std::max(widest_cell, grid->CellTextWidthFor(mode, DataSize::dsByte));
  widest_cell = std::max(widest_cell, grid->DataColumnWidth(1));
  const int grid_width =
      grid->WidthShowingAllColumns() + grid->GridColCount() * (widest_cell - grid->DataColumnWidth(1)) + 12;
  const int pages_width = std::max(PageControl->sizeHint().width(), 698 - 377 - 2);
  Splitter1->setSizes({grid_width, pages_width});
  resize(std::max(698, grid_width + pages_width + Splitter1->handleWidth() + 4), std::max(height(), 600));
}

void TfrmMain::MakeRoomForDevicePanel(int panel_width) {
  // The page's own frame around the device frame.
  const int page_frame = 2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 4;
  const QList<int> sizes = Splitter1->sizes();
  if (sizes.size() < 2) return;
  int grids = sizes[0];
  int pages = sizes[1];
  int short_by = panel_width + page_frame - pages;
  if (short_by <= 0) return;
  // First what the grids have beyond their columns (inside the frame of their tabs), then a wider window.
  const int grid_frame = Panel1->isVisible() ? Panel1->width() - ActiveGrid()->width() : page_frame;
  const int spare = std::max(0, grids - grid_frame - ActiveGrid()->WidthShowingAllColumns());
  const int taken = std::min(spare, short_by);
  grids -= taken;
  pages += taken;
  short_by -= taken;
  int wider = 0;
  if (short_by > 0 && !isMaximized() && !isFullScreen()) {
    wider = short_by;
    // A screen narrower than the window already is no limit it keeps to (the user placed it so).
    if (const QScreen* shown_on = screen()) {
      const int room = shown_on->availableGeometry().width() - frameGeometry().width();
      if (shown_on->availableGeometry().width() > frameGeometry().width()) wider = std::min(wider, room);
    }
    resize(width() + wider, height());
  }
  // The splitter keeps the proportion of these sizes when the wider window reaches it.
  Splitter1->setSizes({grids, pages + wider});
}

THexGrid* TfrmMain::CreateGrid(const char* name, ImageDocument& document) {
  auto* grid = new THexGrid(document);
  grid->setObjectName(name);
  grid->SetBegAddr(0);
  grid->SetGridColCount(16);
  grid->SetDataCount(256);
  grid->SetDataSize(DataSize::dsByte);
  grid->SetDefaultData(65535);
  grid->SetViewMode(TViewMode::vmHEX);
  grid->SetDefaultColWidth(30);
  grid->SetDefaultRowHeight(15);
  grid->SetFixColWidth(30);
  grid->SetOptions(goRangeSelect | goRowSizing | goColSizing | goThumbTracking);
  grid->SetGridFont(WindowFont());
  grid->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(grid, &THexGrid::TypedWithoutEditing, this, [this] {
    statusBar()->showMessage(tr("The grid does not edit: press F4 (Edit) to type values into its cells."),
                             10000);
  });
  // The design's start state is no work of the user's.
  document.ClearHistory();
  document.MarkSaved();
  connect(grid, &QWidget::customContextMenuRequested, this,
          [this, grid](const QPoint& point) { PopupMenu1->popup(grid->mapToGlobal(point)); });
  return grid;
}

void TfrmMain::CreateActions() {
  auto make = [this](const char* name, const QString& caption, const QKeySequence& key,
                     std::function<void()> handler) {
    auto* action = new QAction(caption, this);
    action->setObjectName(name);
    if (!key.isEmpty()) action->setShortcut(key);
    action->setShortcutContext(Qt::WindowShortcut);
    if (handler)
      connect(action, &QAction::triggered, this, [this, handler] { RunShowingErrors(this, handler); });
    addAction(action);
    return action;
  };
  NewFile = make("NewFile", tr("&New"), QKeySequence::New, [this] { NewFileExecute(); });
  OpenFile = make("OpenFile", tr("&Open file"), Qt::Key_F3, [this] { OpenFileExecute(); });
  OpenFile->setShortcuts({QKeySequence(Qt::Key_F3), QKeySequence(Qt::CTRL | Qt::Key_O)});
  Save = make("Save", tr("&Save"), QKeySequence(Qt::CTRL | Qt::Key_S), [this] { SaveExecute(); });
  SaveFile = make("SaveFile", tr("Save &file"), Qt::Key_F9, [this] { SaveFileExecute(); });
  SaveFile->setShortcuts({QKeySequence(Qt::Key_F9), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)});
  Exit = make("Exit", tr("E&xit"), QKeySequence(Qt::CTRL | Qt::Key_Q), [this] { ExitExecute(); });
  Undo = make("Undo", tr("&Undo"), QKeySequence(Qt::CTRL | Qt::Key_Z), [this] { UndoExecute(); });
  Redo = make("Redo", tr("&Redo"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), [this] { RedoExecute(); });
  Redo->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
  SelectAll = make("SelectAll", tr("Select &all"), QKeySequence(Qt::CTRL | Qt::Key_A),
                   [this] { SelectAllExecute(); });
  Edit = make("Edit", tr("&Edit"), Qt::Key_F4, [this] { EditExecute(); });
  Edit->setCheckable(true);
  GridSettings = make("GridSettings", tr("&Grid settings"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_G),
                      [this] { GridSettingsExecute(); });
  CommPortSettings =
      make("CommPortSettings", tr("&Comm port settings "), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_P),
           [this] { CommPortSettingsExecute(); });
  DeviceClose = make("DeviceClose", tr("Device &close"), Qt::Key_F10, [this] { DeviceCloseExecute(); });
  GotoAddr =
      make("GotoAddr", tr("&Go to"), QKeySequence(Qt::CTRL | Qt::Key_G), [this] { GotoAddrExecute(); });
  About = make("About", tr("&About"), QKeySequence(), [this] { AboutExecute(); });
  Search = make("Search", tr("&Search"), QKeySequence(Qt::CTRL | Qt::Key_F), [this] { SearchExecute(); });
  SearchNext = make("SearchNext", tr("Find &next"), QKeySequence(Qt::CTRL | Qt::Key_F3), [this] {
    if (search_form_)
      DoSearchNextExecute();
    else
      SearchExecute();
  });
  actPerfomanceTest = make("actPerfomanceTest", tr("&Perfomance Counter Test"), QKeySequence(),
                           [this] { actPerfomanceTestExecute(); });
  ToFit = make("ToFit", tr("To fit"), QKeySequence(), [this] { ToolButton1Click(); });

  // The two exclusive toolbar groups: view mode and cell size of the active grid.
  auto view = [&](const char* name, const QString& caption, TViewMode mode) {
    QAction* action = make(name, caption, QKeySequence(), [this, mode] { active_grid_->SetViewMode(mode); });
    action->setCheckable(true);
    return action;
  };
  auto* view_group = new QActionGroup(this);
  for (const ViewCodec& codec : ViewCodecs()) {
    const QByteArray name = QByteArray("View") + codec.caption;
    view_actions_.push_back(view_group->addAction(view(name.constData(), codec.caption, codec.mode)));
  }
  ViewBIN = ViewAction(TViewMode::vmBIN);
  ViewHEX = ViewAction(TViewMode::vmHEX);
  ViewDEC = ViewAction(TViewMode::vmDEC);
  ViewASCII = ViewAction(TViewMode::vmASCII);
  auto size = [&](const char* name, const QString& caption, DataSize data_size) {
    QAction* action =
        make(name, caption, QKeySequence(), [this, data_size] { active_grid_->SetDataSize(data_size); });
    action->setCheckable(true);
    return action;
  };
  auto* size_group = new QActionGroup(this);
  Size8 = size_group->addAction(size("Size8", tr("8 bit"), DataSize::dsByte));
  Size16 = size_group->addAction(size("Size16", tr("16 bit"), DataSize::dsWord));
}

void TfrmMain::SetActionIcons() {
  // The style's icons come from the desktop's icon theme, whose first look-up costs more than the rest of
  // the window's construction; they are set once the first frame is drawn.
  const std::pair<QAction*, QStyle::StandardPixmap> icons[] = {
      {OpenFile, QStyle::SP_DialogOpenButton},       {SaveFile, QStyle::SP_DialogSaveButton},
      {Exit, QStyle::SP_DialogCloseButton},          {Edit, QStyle::SP_FileDialogDetailedView},
      {GridSettings, QStyle::SP_FileDialogListView}, {CommPortSettings, QStyle::SP_DriveNetIcon},
      {GotoAddr, QStyle::SP_ArrowForward},           {Search, QStyle::SP_FileDialogContentsView},
      {ToFit, QStyle::SP_TitleBarMaxButton},
  };
  for (const auto& [action, pixmap] : icons) action->setIcon(StandardIcon(pixmap));
}

void TfrmMain::CreateMenus() {
  mnFile = menuBar()->addMenu(tr("&File"));
  mnFile->setObjectName("mnFile");
  mnFile->addAction(NewFile);
  mnFile->addAction(OpenFile);
  mnFile->addAction(Save);
  mnFile->addAction(SaveFile);
  mnFile->addSeparator();
  // The recent files go in above this separator, so that "Exit" stays last.
  recent_separator_ = mnFile->addSeparator();
  recent_separator_->setVisible(false);
  mnFile->addAction(Exit);

  mnEdit = menuBar()->addMenu(tr("&Edit"));
  mnEdit->setObjectName("mnEdit");
  mnEdit->addAction(Undo);
  mnEdit->addAction(Redo);
  mnEdit->addSeparator();
  mnEdit->addAction(SelectAll);
  mnEdit->addSeparator();
  mnEdit->addAction(GotoAddr);
  mnEdit->addAction(Search);
  mnEdit->addAction(SearchNext);

  mnSettings = menuBar()->addMenu(tr("&Settings"));
  mnSettings->setObjectName("mnSettings");
  mnSettings->addAction(GridSettings);
  mnSettings->addAction(CommPortSettings);
  mnSettings->addAction(actPerfomanceTest);

  mnDevices = menuBar()->addMenu(tr("&Device selection"));
  mnDevices->setObjectName("mnDevices");
  mnDevices->addAction(DeviceClose);

  menuBar()->addAction(About);

  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName("PopupMenu1");
  PopupMenu1->addAction(GridSettings);
  PopupMenu1->addAction(GotoAddr);
  PopupMenu1->addAction(Search);
}

void TfrmMain::CreateToolBar() {
  ToolBar1 = addToolBar("ToolBar1");
  ToolBar1->setObjectName("ToolBar1");
  ToolBar1->setMovable(false);
  ToolBar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  ToolBar1->setIconSize(QSize(16, 16));
  for (QAction* action : view_actions_) ToolBar1->addAction(action);
  auto spacer = [this](int width) {
    auto* gap = new QWidget(ToolBar1);
    gap->setFixedWidth(width);
    ToolBar1->addWidget(gap);
  };
  spacer(8);
  ToolBar1->addAction(Size8);
  ToolBar1->addAction(Size16);
  spacer(12);
  for (QAction* action : {ToFit, Edit, GotoAddr, Search}) ToolBar1->addAction(action);
  for (QAction* action : ToolBar1->actions())
    if (QWidget* button = ToolBar1->widgetForAction(action); button && qobject_cast<QToolButton*>(button))
      button->setMinimumWidth(61);
}

void TfrmMain::CreateStatusBar() {
  StatusPanel0 = new QLabel(tr("Size: "), this);
  StatusPanel0->setObjectName("StatusPanel0");
  StatusPanel0->setFixedWidth(150);
  StatusPanel1 = new QLabel(tr("Port:"), this);
  StatusPanel1->setObjectName("StatusPanel1");
  StatusPanel1->setMinimumWidth(50);
  statusBar()->addWidget(StatusPanel0);
  statusBar()->addWidget(StatusPanel1, 1);
}

void TfrmMain::FormCreate() {
  setWindowTitle("Zembrix: " + tr("New"));
  active_grid_ = CodeGrid;
  SwapHexBytes = false;
  RunShowingErrors(this, [this] {
    for (const TCRCModel& model : CRCModels) cbCRC->addItem(tr(std::string(model.Name).c_str()));
    cbCRC->setCurrentIndex(-1);
  });
  // The device windows' hooks; the catalogue and its menu follow the first frame (see FinishStart).
  RunShowingErrors(this, [this] { InstallDeviceWindows(*this); });
  UpdateToolBarExecute();
  UpdateStatusBar();
  UpdateEditActions();
}

void TfrmMain::PageControl1Change() {
  active_grid_ = PageControl1->currentWidget() == EEPROMGrid ? EEPROMGrid : CodeGrid;
  UpdateStatusBar();
  RunShowingErrors(this, [this] { ShowGridRange(); });
  UpdateToolBarExecute();
  UpdateEditActions();
  SetCaptionFromFile();
}

void TfrmMain::DocumentChanged(const ImageDocument& document, DocumentChange change) {
  if (active_grid_ == nullptr || &document != &active_grid_->Document()) {
    SetCaptionFromFile();
    return;
  }
  SetCaptionFromFile();
  UpdateEditActions();
  if (change == DocumentChange::kBytes || change == DocumentChange::kShape) {
    const QString wide = WideCellsLine(document);
    if (!wide.isEmpty()) {
      wide_cells_message_ = wide;
      statusBar()->showMessage(wide, 15000);
    } else if (!wide_cells_message_.isEmpty() && statusBar()->currentMessage() == wide_cells_message_) {
      statusBar()->clearMessage();  // no longer true
    }
  }
  if (change == DocumentChange::kShape) {
    UpdateStatusBar();
    UpdateToolBarExecute();
    RunShowingErrors(this, [this] { ShowGridRange(); });
  } else if (change == DocumentChange::kCellSize) {
    UpdateToolBarExecute();  // the range fields and the size shown keep what they showed
  }
}

QString TfrmMain::WideCellsLine(const ImageDocument& document) const {
  // Values the memory cannot keep are refused by Write and Verify: said as soon as the image holds them,
  // with the first place to look. FFFF, the unused word of a file, stands for the erased word.
  const MemoryImage& image = document.Image();
  const std::optional<std::uint16_t> mask = CellValueMask(image);
  if (!mask) return {};
  const WideCells wide = FindCellsWiderThan(image, *mask, image.DataCount() / 2, 1);
  if (wide.count == 0) return {};
  return tr("Cells above %1, which the memory's words cannot keep: %2, the first at %3. Write and Verify "
            "refuse "
            "them.")
      .arg(QString::number(*mask, 16).toUpper())
      .arg(wide.count)
      .arg(QString::number(image.BegAddr() + wide.first.front(), 16).toUpper());
}

void TfrmMain::UpdateEditActions() {
  if (active_grid_ == nullptr || Undo == nullptr) return;
  Undo->setEnabled(active_grid_->Document().CanUndo());
  Redo->setEnabled(active_grid_->Document().CanRedo());
}

void TfrmMain::UndoExecute() {
  active_grid_->Document().Undo();
}

void TfrmMain::RedoExecute() {
  active_grid_->Document().Redo();
}

void TfrmMain::SelectAllExecute() {
  active_grid_->SetSelection({1, 1}, {active_grid_->ColCount() - 1, active_grid_->RowCount() - 1});
}

void TfrmMain::UpdateStatusBar() {
  StatusPanel1->setText(QString::fromStdString(PortStatusText(*comm_port_)));
  StatusPanel0->setText(tr("Size: %1 bytes").arg(active_grid_->DataCount()));
}

QAction* TfrmMain::ViewAction(TViewMode mode) const {
  const std::span<const ViewCodec> codecs = ViewCodecs();
  for (std::size_t i = 0; i < codecs.size(); ++i)
    if (codecs[i].mode == mode) return view_actions_[i];
  return nullptr;
}

void TfrmMain::UpdateToolBarExecute() {
  (active_grid_->GetDataSize() == DataSize::dsWord ? Size16 : Size8)->setChecked(true);
  ViewAction(active_grid_->ViewMode())->setChecked(true);
  Edit->setChecked(active_grid_->Options().testFlag(goEditing));
}

void TfrmMain::EditExecute() {
  GridOptions options = active_grid_->Options();
  if (options.testFlag(goEditing))
    options &= ~GridOptions(goEditing | goAlwaysShowEditor);
  else
    options |= goEditing | goAlwaysShowEditor;
  active_grid_->SetOptions(options);
  Edit->setChecked(options.testFlag(goEditing));
  // The hint to press F4 has been followed (or no longer applies).
  statusBar()->clearMessage();
}

void TfrmMain::ToolButton1Click() {
  // The share is computed from the width the address column is painted with; its stored width stays.
  const int w0 = active_grid_->ColWidth(0);
  const double width =
      std::floor(double(active_grid_->ClientWidth() - active_grid_->AddressColumnWidth() - 10) /
                 active_grid_->GridColCount());
  active_grid_->SetDefaultColWidth(static_cast<int>(width));
  active_grid_->SetColWidth(0, w0);
}

void TfrmMain::GridSettingsExecute() {
  TfrmGridSettings dialog(this);
  dialog.LoadFromGrid(active_grid_);
  dialog.exec();
}

void TfrmMain::CommPortSettingsExecute() {
  if (!OnCommPortSettings) return;
  // The status bar follows the dialog also when it failed.
  struct Refresh {
    TfrmMain* window;
    ~Refresh() { window->UpdateStatusBar(); }
  } refresh{this};
  OnCommPortSettings();
}

void TfrmMain::actPerfomanceTestExecute() {
  if (!OnPerformanceTest) return;
  OnPerformanceTest();
}

void TfrmMain::AboutExecute() {
  TfrmAbout dialog(this);
  dialog.exec();
}

void TfrmMain::ExitExecute() {
  close();
}

void TfrmMain::DeviceOpenExecute(const QString& name) {
  if (ConfirmDeviceOpen && !ConfirmDeviceOpen(name)) return;
  PageControl->setCurrentWidget(tshDevice);
  DeviceCloseExecute();
  RunShowingErrors(this, [&] {
    if (OpenDevice) OpenDevice(name);
    WriteSetting("DefaultDevice", name);
  });
}

void TfrmMain::DeviceCloseExecute() {
  if (!tshDevice) return;
  const QList<QWidget*> children = tshDevice->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
  for (QWidget* child : children) delete child;  // the frame restores the tabs it changed as it goes
  device_frame_ = nullptr;
}

void TfrmMain::PlaceDeviceFrame(QWidget* frame) {
  DeviceCloseExecute();
  frame->setParent(tshDevice);
  tshDevice->layout()->addWidget(frame);
  frame->show();
  device_frame_ = frame;
  PageControl->setCurrentWidget(tshDevice);
}

void TfrmMain::SetCodeTabCaption(const QString& caption) {
  PageControl1->setTabText(0, caption);
}

void TfrmMain::SetEepromTab(bool visible, const QString& caption) {
  PageControl1->setTabText(1, caption);
  PageControl1->setTabVisible(1, visible);
  if (!visible && PageControl1->currentIndex() == 1) PageControl1->setCurrentIndex(0);
}

void TfrmMain::showEvent(QShowEvent* event) {
  if (!shown_once_) {
    shown_once_ = true;
    RestoreStoredProperties();
    // The rest of the start waits for the first frame: the window is on the screen sooner, and what
    // follows (the catalogue, the icons, the device reopened) fills it in at once after that.
    FinishStartAfterFirstFrame();
    // The keys go to the grid first, as the user expects of an editor.
    if (PageControl->currentWidget() == tsEditing) active_grid_->setFocus(Qt::OtherFocusReason);
    QTimer::singleShot(0, this, [this] {
      // From now on both sides keep their share of the width as the window grows or shrinks.
      Splitter1->setStretchFactor(0, 1);
      Splitter1->setStretchFactor(1, 1);
    });
  }
  QMainWindow::showEvent(event);
}

void TfrmMain::FinishStartAfterFirstFrame() {
  // A grid is what the window shows first (whichever tab is current); its first paint event means the
  // frame is being drawn.
  struct FirstPaint : QObject {
    explicit FirstPaint(TfrmMain* window) : QObject(window), window_(window) {}
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint && !seen_) {
        seen_ = true;
        QTimer::singleShot(0, window_, [window = window_] { window->FinishStart(); });
        deleteLater();
      }
      return false;
    }
    TfrmMain* window_;
    bool seen_ = false;
  };
  auto* first_paint = new FirstPaint(this);
  for (THexGrid* grid : {CodeGrid, EEPROMGrid}) grid->viewport()->installEventFilter(first_paint);
}

void TfrmMain::FinishStart() {
  if (start_finished_) return;
  start_finished_ = true;
  SetActionIcons();
  RunShowingErrors(this, [this] { InstallDeviceWindows(*this).FinishStart(); });
  // A device opened meanwhile (a program driving the window) is not replaced by the remembered one.
  if (device_frame_ == nullptr) FormShow();
}

void TfrmMain::FormShow() {
  const QString name = ReadSetting("DefaultDevice");
  if (name.isEmpty()) return;
  // Depth first: an entry before its sub-entries, starting with the menu itself.
  std::function<QAction*(QMenu*)> find = [&](QMenu* menu) -> QAction* {
    if (menu->objectName() == name) return menu->menuAction();
    for (QAction* action : menu->actions()) {
      if (action->objectName() == name && !action->menu()) return action;
      if (QMenu* sub = action->menu()) {
        if (QAction* found = find(sub)) return found;
      }
    }
    return nullptr;
  };
  if (QAction* entry = find(mnDevices)) entry->trigger();
}

void TfrmMain::closeEvent(QCloseEvent* event) {
  for (THexGrid* grid : {CodeGrid, EEPROMGrid}) {
    if (!ConfirmDiscard(grid)) {
      event->ignore();
      return;
    }
  }
  if (settings_restored_) RunShowingErrors(this, [this] { SaveStoredProperties(); });
  event->accept();
}

}  // namespace zembrix
