// TfrmMain: the main window. It owns the workspace (the two image documents) and their two grids, the "Data
// edit" page, the "Device" tab, the toolbar, menus and status bar, and the serial port; every command starts
// from one of its actions. The rules behind the commands live in the core modules; the handlers here read the
// controls, call the core and show the result.
#pragma once

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "adapters/adapter_settings.h"
#include "files/image_file.h"
#include "image/image_document.h"
#include "image/view_codecs.h"
#include "ui/goto_search_dialogs.h"
#include "ui/recent_files.h"

class QAction;
class QActionGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QSplitter;
class QTabWidget;
class QToolBar;
class QToolButton;
class QWidget;

namespace zembrix {

class TComm;
class TComboDigEdit;
class THexGrid;

class TfrmMain : public QMainWindow {
  Q_OBJECT

 public:
  explicit TfrmMain(QWidget* parent = nullptr);
  ~TfrmMain() override;

  // --- The window's state and operations other windows use.
  THexGrid* ActiveGrid() const { return active_grid_; }
  // The documents CodeGrid and EEPROMGrid show.
  Workspace& Images() { return *workspace_; }
  bool SwapHexBytes = false;
  // The in-circuit adapter on CommPort (kept and stored with the port settings; the device frame hands it
  // to the families).
  IcpAdapterSettings AdapterSettings;
  const QString& FileName() const { return file_name_; }
  TComm& CommPort() { return *comm_port_; }
  void UpdateStatusBar();
  void UpdateToolBarExecute();
  void ShowGridRange();

  // --- The device face. The device windows fill "Device selection" (entries whose object name is
  // the device's name, triggering DeviceOpenExecute with it) and install OpenDevice, which builds the
  // device frame and hands it to PlaceDeviceFrame.
  QMenu* DeviceMenu() const { return mnDevices; }
  std::function<void(const QString& name)> OpenDevice;
  // Shows the "Device" tab, closes the open device, opens `name` and remembers it as "DefaultDevice"
  // (only when opening succeeded). Errors go to the error box.
  void DeviceOpenExecute(const QString& name);
  // Destroys the device frame on the "Device" tab, if any. "DefaultDevice" keeps its value.
  void DeviceCloseExecute();
  // Puts `frame` on the "Device" tab (the window owns it from now on) and shows that tab.
  void PlaceDeviceFrame(QWidget* frame);
  // Widens the "Device" page to `panel_width` when it is narrower: with the grids' room beyond their
  // columns first, then with a wider window (not beyond the screen, not when maximized).
  void MakeRoomForDevicePanel(int panel_width);
  QWidget* DeviceFrame() const { return device_frame_; }
  // The left tabs, which a device renames and shows or hides.
  void SetCodeTabCaption(const QString& caption);
  void SetEepromTab(bool visible, const QString& caption);

  // The port settings dialog and the performance counter test, installed by the device windows when the
  // window is created.
  std::function<void()> OnCommPortSettings;
  // Asked by DeviceOpenExecute before anything is closed: false stops the opening (the user kept unsaved
  // work that the device would cut). Installed by the device windows; empty lets every opening go on.
  std::function<bool(const QString& name)> ConfirmDeviceOpen;
  // Asks whether to save an image holding unsaved changes; false when the user cancels (or the save
  // failed), so the command that would discard them stops.
  bool ConfirmDiscard(THexGrid* grid);
  std::function<void()> OnPerformanceTest;

  // --- Settings store (section "TfrmMain").
  static QString SettingsFilePath();
  QString ReadSetting(const QString& key, const QString& default_value = QString()) const;
  void WriteSetting(const QString& key, const QString& value);
  void RestoreStoredProperties();
  void SaveStoredProperties();

  // --- Handlers, public so that the tests drive exactly what the controls do.
  void NewFileExecute();
  void OpenFileExecute();
  // "Save": to the active image's own file when it has one, else through the save dialog.
  void SaveExecute();
  void SaveFileExecute();
  void UndoExecute();
  void RedoExecute();
  void SelectAllExecute();
  // low_byte_first: the order of the bytes of a word in the file (empty: the open device's rule).
  void OpenImageFile(const QString& file_name, int kind, std::optional<bool> low_byte_first = std::nullopt);
  // After a device opened: images loaded from a file in another byte order than the device's are loaded
  // again for it (asking first where that would drop unsaved work).
  void FitImagesToByteOrder();
  // A file named on the command line or dropped on a grid: its format from its name or its content.
  void OpenNamedFile(const QString& file_name);
  // Saves the active grid through the save dialog; false when cancelled or failed.
  bool SaveImageFile();
  void MRUManagerClick(const QString& recent_name, int kind);
  void EditExecute();
  void ToolButton1Click();  // "To fit"
  void GridSettingsExecute();
  void CommPortSettingsExecute();
  void actPerfomanceTestExecute();
  void AboutExecute();
  void ExitExecute();
  void GotoAddrExecute();
  void DoGoToAddrExecute();
  void SearchExecute();
  void DoSearchExecute();
  void DoSearchNextExecute();
  void ClickEditAction(int tag);
  void sbUpdateGridRangeClick();
  void sbCalculateCRCClick();
  void edExit(TComboDigEdit* sender);
  void FormStorage1RestorePlacement();
  void FormShow();
  // Whether the rest of the start (see FinishStart) has run: the catalogue, the icons and the device the
  // settings reopen follow the window's first frame.
  bool StartFinished() const { return start_finished_; }
  const RecentFiles& MRUManager() const { return recent_files_; }

  // --- Controls (the design's names).
  THexGrid* CodeGrid = nullptr;
  THexGrid* EEPROMGrid = nullptr;
  QWidget* Panel1 = nullptr;
  QSplitter* Splitter1 = nullptr;
  QTabWidget* PageControl1 = nullptr;
  QWidget* TabSheet1 = nullptr;
  QWidget* TabSheet2 = nullptr;
  QTabWidget* PageControl = nullptr;
  QWidget* tsEditing = nullptr;
  QWidget* tshDevice = nullptr;
  QToolBar* ToolBar1 = nullptr;
  QLabel* StatusPanel0 = nullptr;
  QLabel* StatusPanel1 = nullptr;
  QMenu* mnFile = nullptr;
  QMenu* mnEdit = nullptr;
  QMenu* mnSettings = nullptr;
  QMenu* mnDevices = nullptr;
  QMenu* PopupMenu1 = nullptr;
  TComboDigEdit* edConstant = nullptr;
  QRadioButton* rgRangeAll = nullptr;
  QRadioButton* rgRangeSelection = nullptr;
  QRadioButton* rgRangeRange = nullptr;
  TComboDigEdit* edBegin = nullptr;
  TComboDigEdit* edEnd = nullptr;
  TComboDigEdit* edCount = nullptr;
  QPushButton* sbUpdateGridRange = nullptr;
  QComboBox* cbCRC = nullptr;
  QLineEdit* edCRC = nullptr;
  QPushButton* sbCalculateCRC = nullptr;
  QList<QPushButton*> EditButtons;  // "Fill" .. "Div", tags 1 to 8

  // Actions.
  QAction* NewFile = nullptr;
  QAction* OpenFile = nullptr;
  QAction* Save = nullptr;
  QAction* SaveFile = nullptr;
  QAction* Undo = nullptr;
  QAction* Redo = nullptr;
  QAction* SelectAll = nullptr;
  QAction* SearchNext = nullptr;
  QAction* Exit = nullptr;
  QAction* Edit = nullptr;
  QAction* GridSettings = nullptr;
  QAction* CommPortSettings = nullptr;
  QAction* DeviceClose = nullptr;
  QAction* GotoAddr = nullptr;
  QAction* About = nullptr;
  QAction* Search = nullptr;
  QAction* actPerfomanceTest = nullptr;
  QAction* ToFit = nullptr;
  // One checkable action per view codec, in the toolbar's order; the four named ones are those of the
  // four codecs.
  std::vector<QAction*> view_actions_;
  QAction* ViewAction(TViewMode mode) const;
  QAction* ViewBIN = nullptr;
  QAction* ViewHEX = nullptr;
  QAction* ViewDEC = nullptr;
  QAction* ViewASCII = nullptr;
  QAction* Size8 = nullptr;
  QAction* Size16 = nullptr;

  TfrmGoTo* GoToForm() const { return goto_form_; }
  TfrmSearch* SearchForm() const { return search_form_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void FormCreate();
  // Runs FinishStart once the window's first frame is drawn.
  void FinishStartAfterFirstFrame();
  // The icons, the device catalogue and its menu, and the device the settings reopen.
  void FinishStart();
  void SetActionIcons();
  void CreateActions();
  void CreateMenus();
  void CreateToolBar();
  void CreateStatusBar();
  void FitFirstWindow();
  QWidget* CreateEditPage();
  THexGrid* CreateGrid(const char* name, ImageDocument& document);
  void PageControl1Change();
  void RebuildRecentFilesMenu();
  bool SaveGridThroughDialog(THexGrid* grid);
  void SetCaptionFromFile();
  // Caption, undo entries, status bar and range fields after a change of `document`.
  void DocumentChanged(const ImageDocument& document, DocumentChange change);
  void UpdateEditActions();
  bool SaveGridToFile(THexGrid* grid, const QString& name, bool low_byte_first);
  QString ProposedSaveName(THexGrid* grid) const;
  // The byte order a save of the grid's image starts from.
  bool SaveLowByteFirst(THexGrid* grid) const;
  // How files map onto the images: the words' byte order, for every kind of file.
  static ImageFileOptions FileOptions(bool low_byte_first);
  void Searching(std::int64_t from_cell);
  struct StoredProperty;
  static const std::vector<StoredProperty>& StoredProperties();

  std::unique_ptr<Workspace> workspace_;
  THexGrid* active_grid_ = nullptr;
  QString file_name_;
  QString open_dialog_file_name_;
  QString save_dialog_file_name_;
  RecentFiles recent_files_;
  // Stored properties whose text could not be read, with the value they were left at: saved again only
  // once that value changes, so a bad text is kept instead of being replaced by a default.
  std::map<QString, QString> unreadable_settings_;
  QList<QAction*> recent_actions_;
  QAction* recent_separator_ = nullptr;
  std::unique_ptr<TComm> comm_port_;
  QPointer<QWidget> device_frame_;
  QPointer<TfrmGoTo> goto_form_;
  QPointer<TfrmSearch> search_form_;
  bool shown_once_ = false;
  QString wide_cells_message_;
  // The status line about cells of `document` the memory cannot keep; empty when there are none.
  QString WideCellsLine(const ImageDocument& document)
      const;  // the status line about cells the memory cannot keep, while it is true
  bool start_finished_ = false;
  bool returning_focus_ = false;  // a range field's warning is giving the focus back
  bool settings_restored_ = false;
};

}  // namespace zembrix
