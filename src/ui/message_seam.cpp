// Real message boxes and file dialogs behind the replaceable functions, and the top-level error handler.
#include "ui/message_seam.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include <exception>
#include <new>
#include <typeinfo>

#include "text/translate.h"

namespace zembrix {
namespace {

// A question with choices to tick: the message box cannot hold more than one check box, so it is a dialog
// of the same shape (the icon and text, the choices, "Do not ask again", the buttons).
QMessageBox::StandardButton ChoicesBox(const MessageRequest& request) {
  QDialog dialog(request.parent);
  dialog.setObjectName("dlgChoices");
  dialog.setWindowTitle(request.title.isEmpty() ? QApplication::applicationName() : request.title);
  auto* layout = new QVBoxLayout(&dialog);
  auto* top = new QHBoxLayout;
  if (request.icon != QMessageBox::NoIcon) {
    auto* icon = new QLabel(&dialog);
    const int size = dialog.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &dialog);
    const QStyle::StandardPixmap picture =
        request.icon == QMessageBox::Critical   ? QStyle::SP_MessageBoxCritical
        : request.icon == QMessageBox::Question ? QStyle::SP_MessageBoxQuestion
        : request.icon == QMessageBox::Warning  ? QStyle::SP_MessageBoxWarning
                                                : QStyle::SP_MessageBoxInformation;
    icon->setPixmap(dialog.style()->standardIcon(picture, nullptr, &dialog).pixmap(size, size));
    icon->setAlignment(Qt::AlignTop);
    top->addWidget(icon);
  }
  auto* text = new QLabel(request.text, &dialog);
  text->setObjectName("lblText");
  text->setWordWrap(true);
  text->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // A long question (a part with a dozen configuration bytes lists every setting) scrolls, so the choices
  // and the buttons stay on the screen.
  auto* scroll = new QScrollArea(&dialog);
  scroll->setObjectName("scrText");
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setWidget(text);
  const QScreen* screen =
      request.parent != nullptr ? request.parent->screen() : QGuiApplication::primaryScreen();
  const QRect room = screen->availableGeometry();
  const int width = std::min(std::max(text->sizeHint().width(), 360), room.width() / 2);
  const int extra = scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4;
  scroll->setMinimumSize(width + extra, std::min(text->heightForWidth(width), room.height() / 2));
  top->addWidget(scroll, 1);
  layout->addLayout(top);
  std::vector<QCheckBox*> choices;
  for (qsizetype i = 0; i < request.choices.size(); ++i) {
    auto* choice = new QCheckBox(request.choices[i], &dialog);
    choice->setObjectName(QString("cbChoice%1").arg(i));
    const auto at = static_cast<std::size_t>(i);
    choice->setChecked(request.choices_checked != nullptr && at < request.choices_checked->size() &&
                       (*request.choices_checked)[at]);
    layout->addWidget(choice);
    choices.push_back(choice);
  }
  QCheckBox* do_not_ask = nullptr;
  if (!request.check_box_text.isEmpty()) {
    do_not_ask = new QCheckBox(request.check_box_text, &dialog);
    do_not_ask->setObjectName("cbDoNotAskAgain");
    layout->addWidget(do_not_ask);
  }
  auto* buttons = new QDialogButtonBox(
      static_cast<QDialogButtonBox::StandardButtons>(static_cast<int>(request.buttons)), &dialog);
  layout->addWidget(buttons);
  auto pressed = QMessageBox::NoButton;
  QObject::connect(buttons, &QDialogButtonBox::clicked, &dialog, [&](QAbstractButton* button) {
    pressed = static_cast<QMessageBox::StandardButton>(buttons->standardButton(button));
    dialog.accept();
  });
  if (request.default_button != QMessageBox::NoButton)
    if (QPushButton* button =
            buttons->button(static_cast<QDialogButtonBox::StandardButton>(request.default_button))) {
      button->setDefault(true);
      button->setFocus();
    }
  // Escape or the close box: as the message box, the Cancel or No that is offered.
  if (dialog.exec() != QDialog::Accepted)
    pressed = request.buttons.testFlag(QMessageBox::Cancel) ? QMessageBox::Cancel : QMessageBox::No;
  if (request.choices_checked != nullptr) {
    request.choices_checked->resize(choices.size());
    for (std::size_t i = 0; i < choices.size(); ++i) (*request.choices_checked)[i] = choices[i]->isChecked();
  }
  if (request.check_box_checked != nullptr && do_not_ask != nullptr)
    *request.check_box_checked = do_not_ask->isChecked();
  return pressed;
}

QMessageBox::StandardButton RealMessageBox(const MessageRequest& request) {
  if (!request.choices.isEmpty()) return ChoicesBox(request);
  QMessageBox box(request.icon, request.title.isEmpty() ? QApplication::applicationName() : request.title,
                  request.text, request.buttons, request.parent);
  if (request.default_button != QMessageBox::NoButton) box.setDefaultButton(request.default_button);
  if (!request.check_box_text.isEmpty()) {
    auto* check = new QCheckBox(request.check_box_text, &box);
    check->setObjectName("cbDoNotAskAgain");
    box.setCheckBox(check);
  }
  const auto pressed = static_cast<QMessageBox::StandardButton>(box.exec());
  if (request.check_box_checked != nullptr && box.checkBox() != nullptr)
    *request.check_box_checked = box.checkBox()->isChecked();
  return pressed;
}

std::optional<FileDialogResult> RealFileDialog(const FileDialogRequest& request) {
  QFileDialog dialog(request.parent, request.caption);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  // Each entry is "text (patterns)"; the details are hidden so that the user reads the text as designed,
  // whatever the entry really lists.
  QStringList entries;
  for (qsizetype i = 0; i < request.filters.size(); ++i) {
    const QString patterns = i < request.filter_patterns.size() ? request.filter_patterns[i] : "*";
    entries << request.filters[i] + " (" + patterns + ")";
  }
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.setNameFilters(entries);
  if (request.selected_filter >= 0 && request.selected_filter < entries.size())
    dialog.selectNameFilter(entries[request.selected_filter]);
  if (request.mode == FileDialogRequest::Mode::Save) {
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
  } else {
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
  }
  if (!request.proposed_name.isEmpty()) dialog.selectFile(request.proposed_name);
  // Lives as long as the dialog's connections below, which run while it is open.
  bool chosen_by_user = false;
  if (request.filter_of_name) {
    // The entry follows the file the user points at or types, until he picks an entry himself.
    auto follow = [&dialog, &request, &entries](const QString& name) {
      const int index = request.filter_of_name(name);
      // Choosing the entry again would refilter the list and clear what the user is typing.
      if (index >= 0 && index < entries.size() &&
          FilterIndexOf(dialog.selectedNameFilter(), entries, request.filters) != index)
        dialog.selectNameFilter(entries[index]);
    };
    if (auto* types = dialog.findChild<QComboBox*>("fileTypeCombo"))
      QObject::connect(types, &QComboBox::activated, &dialog, [&chosen_by_user] { chosen_by_user = true; });
    QObject::connect(&dialog, &QFileDialog::currentChanged, &dialog,
                     [follow, &chosen_by_user](const QString& path) {
                       if (!chosen_by_user) follow(path);
                     });
    if (auto* typed = dialog.findChild<QLineEdit*>("fileNameEdit"))
      QObject::connect(typed, &QLineEdit::textEdited, &dialog,
                       [follow, &chosen_by_user](const QString& text) {
                         if (!chosen_by_user) follow(text);
                       });
    if (!request.proposed_name.isEmpty()) follow(request.proposed_name);
  }
  QComboBox* byte_order = nullptr;
  if (request.low_byte_first) {
    // Below the file type, as the dialog lays out its own choices.
    auto* label = new QLabel(QString::fromUtf8(Tr("&Words in the file:")), &dialog);
    byte_order = new QComboBox(&dialog);
    byte_order->setObjectName("cbByteOrder");
    byte_order->addItems({QString::fromUtf8(Tr("High byte first")),
                          QString::fromUtf8(Tr("Low byte first (as toolchains write AVR and PIC words)"))});
    byte_order->setCurrentIndex(*request.low_byte_first ? 1 : 0);
    label->setBuddy(byte_order);
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
      const int row = grid->rowCount();
      grid->addWidget(label, row, 0);
      grid->addWidget(byte_order, row, 1);
    }
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return FileDialogResult{
      dialog.selectedFiles().front(), FilterIndexOf(dialog.selectedNameFilter(), entries, request.filters),
      byte_order != nullptr ? std::optional<bool>(byte_order->currentIndex() == 1) : std::nullopt};
}

MessageBoxFunction& CurrentMessageBox() {
  static MessageBoxFunction function = RealMessageBox;
  return function;
}

FileDialogFunction& CurrentFileDialog() {
  static FileDialogFunction function = RealFileDialog;
  return function;
}

}  // namespace

int FilterIndexOf(const QString& selected, const QStringList& entries, const QStringList& texts) {
  for (qsizetype i = 0; i < entries.size(); ++i)
    if (selected == entries[i]) return static_cast<int>(i);
  // With the details hidden the dialog reports the text it shows, with its spaces simplified.
  for (qsizetype i = 0; i < texts.size(); ++i)
    if (selected.simplified() == texts[i].simplified()) return static_cast<int>(i);
  return -1;
}

QMessageBox::StandardButton AskUser(const MessageRequest& request) {
  return CurrentMessageBox()(request);
}

MessageBoxFunction SetMessageBoxFunction(MessageBoxFunction function) {
  MessageBoxFunction previous = std::move(CurrentMessageBox());
  CurrentMessageBox() = function ? std::move(function) : MessageBoxFunction(RealMessageBox);
  return previous;
}

std::optional<FileDialogResult> AskFileName(const FileDialogRequest& request) {
  return CurrentFileDialog()(request);
}

FileDialogFunction SetFileDialogFunction(FileDialogFunction function) {
  FileDialogFunction previous = std::move(CurrentFileDialog());
  CurrentFileDialog() = function ? std::move(function) : FileDialogFunction(RealFileDialog);
  return previous;
}

void ShowErrorBox(QWidget* parent, const QString& text) {
  AskUser({parent, QMessageBox::Critical, QString(), text, QMessageBox::Ok, QMessageBox::Ok});
}

}  // namespace zembrix
