// The window's blocking questions to the user: message boxes and file dialogs go through replaceable
// functions so that tests can read what would be asked and answer it without a modal loop.
#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace zembrix {

struct MessageRequest {
  MessageRequest(QWidget* parent_ = nullptr, QMessageBox::Icon icon_ = QMessageBox::NoIcon,
                 QString title_ = {}, QString text_ = {},
                 QMessageBox::StandardButtons buttons_ = QMessageBox::Ok,
                 QMessageBox::StandardButton default_button_ = QMessageBox::NoButton)
      : parent(parent_),
        icon(icon_),
        title(std::move(title_)),
        text(std::move(text_)),
        buttons(buttons_),
        default_button(default_button_) {}

  QWidget* parent = nullptr;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QString title;
  QString text;
  QMessageBox::StandardButtons buttons = QMessageBox::Ok;
  QMessageBox::StandardButton default_button = QMessageBox::NoButton;
  // A check box under the text ("Do not ask again"), when given; its state is written back on close.
  QString check_box_text;
  bool* check_box_checked = nullptr;
  // Choices ticked one by one between the text and the buttons (the areas a Write would program), each
  // starting as *choices_checked holds it; their states are written back on close.
  QStringList choices;
  std::vector<bool>* choices_checked = nullptr;
};

using MessageBoxFunction = std::function<QMessageBox::StandardButton(const MessageRequest&)>;

// Shows a message box (or whatever the installed function does) and returns the pressed button.
QMessageBox::StandardButton AskUser(const MessageRequest& request);
// Installs a replacement; an empty function restores the real message box. Returns the previous one.
MessageBoxFunction SetMessageBoxFunction(MessageBoxFunction function);

struct FileDialogRequest {
  enum class Mode { Open, Save };
  QWidget* parent = nullptr;
  Mode mode = Mode::Open;
  QString caption;
  QStringList filters;          // shown texts, in order
  QStringList filter_patterns;  // matching patterns of each entry, space-separated
  int selected_filter = 0;      // 0-based entry chosen at start
  QString proposed_name;
  // The entry that suits a file name (its extension), or -1; while the user has not chosen an entry
  // himself, the dialog follows the file highlighted or typed. May be empty.
  std::function<int(const QString& file_name)> filter_of_name;
  // For a 16-bit image: the order of the two bytes of each word in the file, offered as a choice that
  // starts at this value (true: low byte first, as toolchains write the words of AVR and PIC programs).
  // Not offered when empty.
  std::optional<bool> low_byte_first;
};

struct FileDialogResult {
  QString file_name;
  int filter_index = 0;  // 0-based entry the user chose
  // The byte order chosen; empty: the one the request proposed.
  std::optional<bool> low_byte_first;
};

using FileDialogFunction = std::function<std::optional<FileDialogResult>(const FileDialogRequest&)>;

// Shows a file dialog; nullopt when the user cancels.
std::optional<FileDialogResult> AskFileName(const FileDialogRequest& request);
// The entry a file dialog reports as chosen: its full text, or (with the details hidden) the text alone;
// -1 when it is neither.
int FilterIndexOf(const QString& selected, const QStringList& entries, const QStringList& texts);
FileDialogFunction SetFileDialogFunction(FileDialogFunction function);

// The top-level error box: shows an error's text with the error icon and one OK button.
void ShowErrorBox(QWidget* parent, const QString& text);

// Runs a command; an exception escaping it is shown in the error box and the program goes on. The silent
// abort ends the command without a message.
void RunShowingErrors(QWidget* parent, const std::function<void()>& command);

}  // namespace zembrix
