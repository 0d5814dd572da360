// The device menu built from a catalogue, opening and closing devices, and what the frame shows.
#include <QAction>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

#include "device_test_support.h"
#include "sim/programmer_board.h"
#include "ui/devices/parameter_tree.h"
#include "ui/hex_grid.h"

using namespace zembrix;
using namespace zembrix::test;

namespace {

// A menu caption as it reads, without its mnemonic mark.
QString Plain(QString text) {
  text.replace("&&", QChar(1));
  text.remove('&');
  return text.replace(QChar(1), '&');
}

// Clicks the checkable entry with that text in the popup menu once it is open, and records the checkable
// entries it offers ("[x] " before the ticked one). Gives up after about two seconds.
void PickFromPopupMenu(const QString& text, QStringList* offered, int tries = 200) {
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  if (menu == nullptr) {
    if (tries > 0) QTimer::singleShot(10, [=] { PickFromPopupMenu(text, offered, tries - 1); });
    return;
  }
  QAction* picked = nullptr;
  for (QAction* action : menu->actions()) {
    if (!action->isCheckable()) continue;
    *offered << (action->isChecked() ? "[x] " : "") + Plain(action->text());
    if (Plain(action->text()) == text) picked = action;
  }
  if (picked == nullptr) {
    menu->close();
    return;
  }
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(picked).center());
}

// The menu below "Device selection" as indented lines: "caption" for a submenu, "caption = name" for an
// entry.
QStringList MenuLines(QMenu* menu, const QString& indent = QString()) {
  QStringList lines;
  for (QAction* action : menu->actions()) {
    if (action->isSeparator()) continue;
    if (action->menu() != nullptr) {
      lines << indent + Plain(action->text());
      lines += MenuLines(action->menu(), indent + "  ");
    } else {
      lines << indent + Plain(action->text()) + " = " + action->objectName();
    }
  }
  return lines;
}

}  // namespace

class DeviceFrameTest : public QObject {
  Q_OBJECT

 private slots:
  void MenuFollowsTheCatalogue() {
    DeviceWindowRig rig;
    QCOMPARE(MenuLines(rig.window->DeviceMenu()),
             QStringList({"Device close = DeviceClose", "Test", "  Socket", "    Test AVR = TestAvr",
                          "  Test 2716 = TestEprom", "In circuit", "  Test PIC ICP = PIC16F84A_ICP",
                          "Orphan = Orphan"}));
    QVERIFY(rig.messages.shown.empty());

    // Reading another catalogue replaces the entries, "Device close" stays.
    CatalogueDir other(
        {{QString("b.chp"), QString("[Chip Only]\nInitClass=TfrmEproms\nItemCaption=Only one\n")}});
    rig.Windows().LoadDeviceCatalogue({other.Path()});
    QCOMPARE(MenuLines(rig.window->DeviceMenu()),
             QStringList({"Device close = DeviceClose", "Only one = Only"}));
  }

  void CatalogueErrorsAreShownOnceAndTheRestLoads() {
    DeviceWindowRig rig(
        "[Chip 9bad]\nInitClass=TfrmEproms\nItemCaption=Bad\n"
        "[Chip Good]\nInitClass=TfrmEproms\nItemCaption=Good\n"
        "[Chip Good]\nInitClass=TfrmEproms\nItemCaption=Again\n");
    QCOMPARE(rig.messages.shown.size(), std::size_t(1));
    QVERIFY(rig.messages.LastText().contains("9bad"));
    QVERIFY(rig.messages.LastText().contains("Good"));
    QCOMPARE(MenuLines(rig.window->DeviceMenu()), QStringList({"Device close = DeviceClose", "Good = Good"}));
  }

  void OpeningADeviceShowsItAndSizesTheGrids() {
    DeviceWindowRig rig;
    rig.Open("TestAvr");
    TfrmDevice* frame = rig.Frame();
    QVERIFY(frame != nullptr);
    QCOMPARE(rig.window->PageControl->currentWidget(), rig.window->tshDevice);
    QCOMPARE(frame->lblDeviceName->text(), QString("Test AVR"));
    QCOMPARE(rig.window->PageControl1->tabText(0), QString("FLASH"));
    QVERIFY(rig.window->PageControl1->isTabVisible(1));
    QCOMPARE(rig.window->PageControl1->tabText(1), QString("EEPROM"));
    QCOMPARE(rig.window->CodeGrid->DataCount(), 128);
    QCOMPARE(rig.window->CodeGrid->GetDataSize(), DataSize::dsWord);
    QVERIFY(rig.window->Size16->isChecked());  // the size buttons follow the resized image
    QCOMPARE(rig.window->EEPROMGrid->DataCount(), 32);
    QCOMPARE(rig.window->EEPROMGrid->GetDataSize(), DataSize::dsByte);
    QCOMPARE(rig.window->StatusPanel0->text(), QString("Size: 128 bytes"));
    QCOMPARE(rig.window->ReadSetting("DefaultDevice"), QString("TestAvr"));

    // The area list: one row per area, all ticked the first time, the description as its tip.
    QTreeWidget* areas = frame->lsvAreas;
    QCOMPARE(areas->topLevelItemCount(), 2);
    QCOMPARE(areas->topLevelItem(1)->text(0), QString("EEPROM"));
    QCOMPARE(areas->topLevelItem(1)->text(1), QString("Data EEPROM, 32 bytes"));
    QCOMPARE(areas->topLevelItem(0)->checkState(0), Qt::Checked);
    QCOMPARE(areas->topLevelItem(1)->checkState(0), Qt::Checked);
    QCOMPARE(frame->lsvAreasInfoTip(1), QString("Data EEPROM, 32 bytes\n"));
    QCOMPARE(areas->topLevelItem(1)->toolTip(1), QString("Data EEPROM, 32 bytes\n"));
    areas->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    QCOMPARE(frame->Core().State().TickedAreas(), std::vector<std::size_t>({1}));
    // The ticks are the device's own: another device starts with its own, and this one gets its back.
    rig.Open("PIC16F84A_ICP");
    QCOMPARE(rig.Frame()->lsvAreas->topLevelItem(0)->checkState(0), Qt::Checked);
    rig.Open("TestAvr");
    frame = rig.Frame();
    areas = frame->lsvAreas;
    QCOMPARE(frame->Core().State().TickedAreas(), std::vector<std::size_t>({1}));
    QCOMPARE(areas->topLevelItem(0)->checkState(0), Qt::Unchecked);

    // All six buttons with their hints on a socket family.
    const QList<QAction*> buttons = frame->tlbButtons->actions();
    QStringList hints;
    for (QAction* button : buttons)
      if (button->isVisible()) hints << button->toolTip();
    QCOMPARE(hints, QStringList({"Read device", "Verify device", "Programm device", "Erase device",
                                 "Blank check", "ReInit"}));
    // ... and a word under each picture.
    QStringList words;
    for (QAction* button : buttons)
      if (button->isVisible()) words << button->text();
    QCOMPARE(words, QStringList({"Read", "Verify", "Write", "Erase", "Blank", "Reinit"}));
    QCOMPARE(frame->tlbButtons->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    QVERIFY(frame->tbErase->isEnabled());

    // Closing gives the tabs back; the images keep their size and "DefaultDevice" its value.
    rig.window->DeviceCloseExecute();
    QVERIFY(rig.Frame() == nullptr);
    QCOMPARE(rig.window->PageControl1->tabText(0), QString("Data"));
    QVERIFY(!rig.window->PageControl1->isTabVisible(1));
    QCOMPARE(rig.window->CodeGrid->DataCount(), 128);
    QCOMPARE(rig.window->ReadSetting("DefaultDevice"), QString("TestAvr"));
  }

  // Opening a device that would cut an image holding unsaved work asks first, as File > Open does.
  void OpeningADeviceAsksAboutUnsavedWorkItWouldCut() {
    DeviceWindowRig rig;
    ImageDocument& code = rig.window->CodeGrid->Document();
    const std::int32_t before = code.Image().DataCount();
    QVERIFY(before > 128);  // TestAvr's FLASH holds 128 bytes
    code.Change([](MemoryImage& image) { image.SetByte(200, 0x42); });

    rig.messages.answers = {QMessageBox::Cancel};
    rig.Open("TestAvr");
    QCOMPARE(rig.messages.shown.size(), std::size_t(1));
    QCOMPARE(rig.messages.shown[0].title, QString("Unsaved changes"));
    QVERIFY(rig.Frame() == nullptr);  // stays as it was
    QCOMPARE(code.Image().DataCount(), before);
    QCOMPARE(code.Image().GetByte(200), std::uint8_t(0x42));

    rig.messages.Clear();
    rig.messages.answers = {QMessageBox::No};
    rig.Open("TestAvr");
    QCOMPARE(rig.messages.shown.size(), std::size_t(1));
    QVERIFY(rig.Frame() != nullptr);
    QCOMPARE(code.Image().DataCount(), 128);
    // The cut is one step back.
    QVERIFY(code.Undo());
    QCOMPARE(code.Image().DataCount(), before);
    QCOMPARE(code.Image().GetByte(200), std::uint8_t(0x42));

    // A device that cuts nothing opens without a word.
    rig.messages.Clear();
    code.Change([](MemoryImage& image) { image.SetByte(0, 0x43); });
    rig.window->DeviceCloseExecute();
    code.Change([](MemoryImage& image) { image.SetDataCount(64); });
    rig.Open("TestAvr");
    QVERIFY(rig.messages.shown.empty());
    QVERIFY(rig.Frame() != nullptr);
  }

  void ParameterTreeShowsChoicesAndTakesClicksAndEdits() {
    DeviceWindowRig rig;
    rig.Open("TestAvr");
    TfrmDevice* frame = rig.Frame();
    QTreeWidget* tree = frame->trvParameters;
    QCOMPARE(tree->topLevelItemCount(), 2);
    QTreeWidgetItem* lock = tree->topLevelItem(1);
    QCOMPARE(lock->text(0), QString("Lock mode: No memory lock"));
    QCOMPARE(lock->childCount(), 2);
    QCOMPARE(lock->child(1)->text(0), QString("Further programming disabled"));
    // The parameter takes its value's picture.
    QCOMPARE(lock->icon(0).pixmap(16).toImage(), lock->child(0)->icon(0).pixmap(16).toImage());
    QVERIFY(lock->icon(0).pixmap(16).toImage() != lock->child(1)->icon(0).pixmap(16).toImage());

    QVERIFY(lock->child(0)->font(0).bold());  // the chosen choice stands out
    QVERIFY(!lock->child(1)->font(0).bold());
    frame->trvParameters->ChooseItem(lock->child(1));
    QCOMPARE(lock->text(0), QString("Lock mode: Further programming disabled"));
    QVERIFY(!lock->child(0)->font(0).bold());
    QVERIFY(lock->child(1)->font(0).bold());
    QCOMPARE(lock->icon(0).pixmap(16).toImage(), lock->child(1)->icon(0).pixmap(16).toImage());
    const auto lb = frame->Core().State().FindParam("LB");
    QVERIFY(lb.has_value());
    QCOMPARE(frame->Core().Nodes()[std::size_t(*lb)].Selected, std::int32_t(*lb + 2));
    frame->trvParameters->ChooseItem(lock);  // a parameter itself changes nothing
    QCOMPARE(lock->text(0), QString("Lock mode: Further programming disabled"));

    // A choice text edited in place is the text the routines read; the parameter follows it.
    QTreeWidgetItem* id_choice = tree->topLevelItem(0)->child(0);
    QVERIFY(id_choice->flags() & Qt::ItemIsEditable);
    QVERIFY(!(tree->topLevelItem(0)->flags() & Qt::ItemIsEditable));
    id_choice->setText(0, "1E9102");
    QCOMPARE(frame->Core().Nodes()[1].Text, std::string("1E9102"));
    QCOMPARE(tree->topLevelItem(0)->text(0), QString("Signature: 1E9102"));

    // As a user does it: F2 on the choice, the new text, Enter. (Showing the window the first time reopens
    // the remembered device in a new frame.)
    rig.window->show();
    rig.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(rig.window.get()));
    frame = rig.Frame();
    tree = frame->trvParameters;
    id_choice = tree->topLevelItem(0)->child(0);
    tree->expandAll();
    tree->setFocus();
    tree->setCurrentItem(id_choice);
    QTest::keyClick(tree, Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(editor != nullptr);
    QVERIFY(tree->isAncestorOf(editor));
    editor->selectAll();
    QTest::keyClicks(editor, "1E9103");
    QTest::keyClick(editor, Qt::Key_Return);
    // The editor hands its text over once the key event is done.
    QTRY_COMPARE(QString::fromStdString(frame->Core().Nodes()[1].Text), QString("1E9103"));
    QCOMPARE(id_choice->text(0), QString("1E9103"));
    QCOMPARE(tree->topLevelItem(0)->text(0), QString("Signature: 1E9103"));
    QVERIFY(!tree->topLevelItem(0)->font(0).italic());  // the user's own value
  }

  // A click only selects a row; a setting changes by a double click, Enter or the context menu, and Ctrl+Z
  // in the tree takes changes back (not the image's), so that a Write puts the earlier bits on the chip.
  void ParameterTreeChangesNeedADeliberateActionAndCanBeUndone() {
    DeviceWindowRig rig(QString(kTestCatalogue) + R"(
[Chip TestLock]
Level1=Test
InitClass=TfrmATMEL_AVR
ItemCaption=Test lock
Area_1_content=LOCK|Lock bits
Area_1_data=LOCKBITS,0,0,8
Param_1_content=Lock mode|LB|LOCKBITS
Param_1_choice1=No memory lock
Param_1_choice1_data=11xxxxxx,11xxxxxx
Param_1_choice2=Further programming disabled
Param_1_choice2_data=10xxxxxx,10xxxxxx
Param_1_choice3=Locked
Param_1_choice3_data=00xxxxxx,00xxxxxx
)");
    rig.window->WriteSetting("DoNotAsk_WriteLock", "1");
    rig.window->show();
    rig.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(rig.window.get()));
    rig.Open("TestLock");
    ParameterTree* tree = rig.Frame()->trvParameters;
    const DeviceState& state = rig.Frame()->Core().State();
    const auto bits = [&] { return state.EncodeParams("LOCKBITS", PatternField::kPattern2); };
    tree->expandAll();
    QTreeWidgetItem* lock = tree->topLevelItem(0);
    const auto centre = [&](QTreeWidgetItem* item) {
      tree->scrollToItem(item);
      return tree->visualItemRect(item).center();
    };
    const ImageDocument& code = rig.window->CodeGrid->Document();
    const std::size_t image_steps = code.UndoCount();

    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, centre(lock->child(2)));
    QCOMPARE(tree->currentItem(), lock->child(2));
    QCOMPARE(lock->text(0), QString("Lock mode: No memory lock"));
    QCOMPARE(bits(), 0xFF);
    QVERIFY(!state.CanUndo());

    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, centre(lock->child(2)));
    QCOMPARE(lock->text(0), QString("Lock mode: Locked"));
    QVERIFY(lock->child(2)->font(0).bold());
    QCOMPARE(bits(), 0x3F);

    QTest::keyClick(tree, Qt::Key_Up);  // moving the selection changes nothing
    QCOMPARE(tree->currentItem(), lock->child(1));
    QCOMPARE(lock->text(0), QString("Lock mode: Locked"));
    QTest::keyClick(tree, Qt::Key_Return);
    QCOMPARE(lock->text(0), QString("Lock mode: Further programming disabled"));
    QCOMPARE(bits(), 0xBF);

    // The context menu of a row offers its parameter's choices, the value ticked.
    QStringList offered;
    QTimer::singleShot(0, [&] { PickFromPopupMenu("Locked", &offered); });
    // What the platform makes of a right click (the test's mouse events bypass it).
    QContextMenuEvent right_click(QContextMenuEvent::Mouse, centre(lock),
                                  tree->viewport()->mapToGlobal(centre(lock)));
    QApplication::sendEvent(tree->viewport(), &right_click);
    QTRY_COMPARE(lock->text(0), QString("Lock mode: Locked"));
    QCOMPARE(offered, QStringList({"No memory lock", "[x] Further programming disabled", "Locked"}));

    // Back one step, forward again, then back to the catalogue's first choice, a guess again.
    const auto key = [&](Qt::KeyboardModifiers modifiers) { QTest::keyClick(tree, Qt::Key_Z, modifiers); };
    key(Qt::ControlModifier);
    QCOMPARE(lock->text(0), QString("Lock mode: Further programming disabled"));
    key(Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(lock->text(0), QString("Lock mode: Locked"));
    key(Qt::ControlModifier);
    key(Qt::ControlModifier);
    key(Qt::ControlModifier);
    QCOMPARE(lock->text(0), QString("Lock mode: No memory lock"));
    QVERIFY(lock->font(0).italic());
    QVERIFY(lock->child(0)->font(0).bold());
    QCOMPARE(bits(), 0xFF);
    QVERIFY(!state.CanUndo());
    QCOMPARE(code.UndoCount(), image_steps);  // the image's history is not the tree's

    key(Qt::ControlModifier | Qt::ShiftModifier);
    key(Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(lock->text(0), QString("Lock mode: Further programming disabled"));
    std::shared_ptr<ProgrammerBoard> board = rig.Windows().Simulators().BoardOf("TestLock");
    QVERIFY(board != nullptr);
    rig.Tick({"LOCK"});
    rig.Frame()->tbWriteClick();
    QVERIFY2(rig.messages.shown.empty(), qPrintable(rig.messages.Texts().join("|")));
    QCOMPARE(board->FuseLockValue(0), std::optional<std::uint16_t>(0xBF));
  }

  void InCircuitFramesHideBlankCheckAndReInit() {
    DeviceWindowRig rig;
    rig.Open("PIC16F84A_ICP");
    TfrmDevice* frame = rig.Frame();
    QVERIFY(frame != nullptr);
    QVERIFY(frame->InCircuit());
    QVERIFY(!frame->tbBlankCheck->isVisible());
    QVERIFY(!frame->tbStop->isVisible());
    QVERIFY(frame->tbRead->isVisible());
    QVERIFY(rig.window->SwapHexBytes);
    QCOMPARE(rig.window->PageControl1->tabText(0), QString("Program"));
  }

  void UnknownFamilyOpensNothingButIsRemembered() {
    DeviceWindowRig rig;
    rig.Open("TestEprom");
    rig.Open("Orphan");
    QVERIFY(rig.Frame() == nullptr);
    QCOMPARE(rig.window->PageControl1->tabText(0), QString("Data"));
    QCOMPARE(rig.window->ReadSetting("DefaultDevice"), QString("Orphan"));
    QVERIFY(rig.messages.shown.empty());
  }

  void DefaultDeviceReopensAtStart() {
    DeviceWindowRig rig;
    rig.Open("TestEprom");
    rig.window->DeviceCloseExecute();
    rig.window.reset();

    // A new window on the same settings and catalogue: showing it opens the remembered device, once its
    // first frame is drawn.
    rig.window = std::make_unique<TfrmMain>();
    rig.Windows().LoadDeviceCatalogue({rig.catalogue->Path()});
    rig.window->show();
    QVERIFY(rig.Frame() == nullptr);
    QTRY_VERIFY(rig.Frame() != nullptr);
    QCOMPARE(rig.Frame()->lblDeviceName->text(), QString("Test 2716"));
    QCOMPARE(rig.window->CodeGrid->DataCount(), 2048);
  }
};

QTEST_MAIN(DeviceFrameTest)
#include "device_frame_test.moc"
