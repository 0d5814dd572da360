// Shared helpers of the window tests: a private settings directory, and stand-ins for the message boxes
// and file dialogs that record what the window asked and answer it without blocking.
#pragma once

#include <QFileDialog>
#include <QMessageBox>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "ui/hex_grid.h"
#include "ui/message_seam.h"

namespace zembrix::test {

// Points XDG_CONFIG_HOME at a fresh temporary directory for as long as it lives.
class ScratchConfig {
 public:
  ScratchConfig();
  ~ScratchConfig();
  QString Dir() const { return dir_.path(); }
  QString SettingsFile() const;

 private:
  QTemporaryDir dir_;
  QByteArray previous_;
};

// Records every message box; answers with the queued buttons, then with the box's default button. A box
// with a check box gets the next queued check state (unchecked when none is queued); one with choices the
// next queued choice states.
class MessageRecorder {
 public:
  MessageRecorder();
  ~MessageRecorder();
  std::vector<MessageRequest> shown;
  std::deque<QMessageBox::StandardButton> answers;
  std::deque<bool> check_box_answers;
  // For a question with choices: the states to tick them to, in order; a question without a queued
  // answer keeps the states it proposes.
  std::deque<std::vector<bool>> choice_answers;
  QStringList Texts() const;
  QString LastText() const { return shown.empty() ? QString() : shown.back().text; }
  void Clear() { shown.clear(); }

 private:
  MessageBoxFunction previous_;
};

// Answers file dialogs from a queue; an empty queue cancels.
class FileDialogScript {
 public:
  FileDialogScript();
  ~FileDialogScript();
  std::vector<FileDialogRequest> asked;
  std::deque<std::optional<FileDialogResult>> answers;

 private:
  FileDialogFunction previous_;
};

// Changes a byte of the grid's image as an edit of the user's would: one undoable step, unsaved.
void PutByte(THexGrid& grid, std::int64_t index, std::uint8_t value);
// Puts the grid's image into a starting state: no history, nothing unsaved.
void Arrange(THexGrid& grid, const std::function<void(MemoryImage&)>& edit);

// Hands the next modal file dialog, once it is shown, to `answer`; a dialog still open 8 s later is
// rejected, so that a journey fails instead of hanging.
void WhenFileDialogOpens(std::function<void(QFileDialog*)> answer);
// Types a path and Enter into a file dialog as a user does, once its Open or Save button takes it.
void TypeIntoDialog(QFileDialog* dialog, const QString& path);

}  // namespace zembrix::test
