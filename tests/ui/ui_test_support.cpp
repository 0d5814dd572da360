// Stand-ins for the window's blocking questions, and a private settings directory.
#include "ui_test_support.h"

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

}  // namespace zembrix::test
