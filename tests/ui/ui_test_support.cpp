// Stand-ins for the window's blocking questions, and a private settings directory.
#include "ui_test_support.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace zembrix::test {

ScratchConfig::ScratchConfig() : previous_(qgetenv("XDG_CONFIG_HOME")) {
  qputenv("XDG_CONFIG_HOME", dir_.path().toLocal8Bit());
}

ScratchConfig::~ScratchConfig() {
  if (previous_.isEmpty())
    qunsetenv("XDG_CONFIG_HOME");
  else
    qputenv("XDG_CONFIG_HOME", previous_);
}

QString ScratchConfig::SettingsFile() const {
  return dir_.path() + "/zembrix/zembrix.ini";
}

MessageRecorder::MessageRecorder() {
  previous_ = SetMessageBoxFunction([this](const MessageRequest& request) {
    shown.push_back(request);
    if (request.check_box_checked != nullptr) {
      *request.check_box_checked = !check_box_answers.empty() && check_box_answers.front();
      if (!check_box_answers.empty()) check_box_answers.pop_front();
    }
    if (request.choices_checked != nullptr && !choice_answers.empty()) {
      *request.choices_checked = choice_answers.front();
      choice_answers.pop_front();
    }
    if (!answers.empty()) {
      const QMessageBox::StandardButton answer = answers.front();
      answers.pop_front();
      return answer;
    }
    return request.default_button != QMessageBox::NoButton ? request.default_button : QMessageBox::Ok;
  });
}

MessageRecorder::~MessageRecorder() {
  SetMessageBoxFunction(previous_);
}

QStringList MessageRecorder::Texts() const {
  QStringList texts;
  for (const MessageRequest& request : shown) texts << request.text;
  return texts;
}

FileDialogScript::FileDialogScript() {
  previous_ =
      SetFileDialogFunction([this](const FileDialogRequest& request) -> std::optional<FileDialogResult> {
        asked.push_back(request);
        if (answers.empty()) return std::nullopt;
        const std::optional<FileDialogResult> answer = std::move(answers.front());
        answers.pop_front();
        return answer;
      });
}

FileDialogScript::~FileDialogScript() {
  SetFileDialogFunction(previous_);
}

void PutByte(THexGrid& grid, std::int64_t index, std::uint8_t value) {
  grid.Document().ChangeBytes(index, 1, [&](MemoryImage& image) { image.SetByte(index, value); });
}

void Arrange(THexGrid& grid, const std::function<void(MemoryImage&)>& edit) {
  grid.Document().Change(edit);
  grid.Document().ClearHistory();
  grid.Document().MarkSaved();
}

void WhenFileDialogOpens(std::function<void(QFileDialog*)> answer) {
  auto* poll = new QTimer;
  poll->setInterval(20);
  QObject::connect(poll, &QTimer::timeout, [poll, answer] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr || !dialog->isVisible()) return;
    poll->stop();
    poll->deleteLater();
    QTimer::singleShot(8000, dialog, [dialog] {
      qWarning("the file dialog was still open: %s",
               qPrintable(dialog->findChild<QLineEdit*>("fileNameEdit")->text()));
      dialog->reject();
    });
    answer(dialog);
  });
  poll->start();
}

void TypeIntoDialog(QFileDialog* dialog, const QString& path) {
  auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
  QVERIFY(name != nullptr);
  // The offscreen platform does not always hand the activation to a new modal window as a window
  // manager does; the keys go to the active window's focus.
  QApplication::setActiveWindow(dialog);
  if (!QTest::qWaitForWindowActive(dialog)) qWarning("file dialog not active");
  // The name completer's pop-up would take the Enter whenever its folder scan happens to end; a user
  // waits for it or presses Enter twice.
  name->setCompleter(nullptr);
  // The dialog may start in a folder of an earlier test, which is gone; it starts in the file's own, as
  // when it remembers where the user was. A path typed in full still works from there.
  dialog->setDirectory(QFileInfo(path).absolutePath());
  name->setFocus();
  QTest::keyClicks(name, path);
  auto* buttons = dialog->findChild<QDialogButtonBox*>("buttonBox");
  QVERIFY(buttons != nullptr);
  const auto accept =
      dialog->acceptMode() == QFileDialog::AcceptOpen ? QDialogButtonBox::Open : QDialogButtonBox::Save;
  QTRY_VERIFY(buttons->button(accept)->isEnabled());
  QTest::keyClick(name, Qt::Key_Return);
}

}  // namespace zembrix::test
