// The window's session and observer of a device operation.
#include "ui/devices/frame_operation.h"

#include "devices/families/socket_family.h"
#include "devices/operation_runner.h"
#include "text/translate.h"
#include "ui/devices/connecting_window.h"
#include "ui/devices/device_frame.h"
#include "ui/devices/error_rep_window.h"
#include "ui/devices/in_progress_window.h"
#include "ui/main_window.h"
#include "ui/message_seam.h"

namespace zembrix {
namespace {

constexpr const char* kDoNotAskAgain = TrMark("Do not ask again");

QString Text(const std::string& text) {
  return QString::fromStdString(text);
}

QString TrText(const char* text) {
  return QString::fromUtf8(Tr(text));
}

void Inform(QWidget* parent, const std::string& text) {
  AskUser({parent, QMessageBox::Information, QString(), Text(text), QMessageBox::Ok, QMessageBox::Ok});
}

}  // namespace

QString DoNotAskKey(const std::string& question) {
  return "DoNotAsk_" + QString::fromStdString(question);
}

void FrameOperation::PreparePort(DeviceCore&) {
  if (frame_.BeforeOperation) frame_.BeforeOperation();
}

void FrameOperation::DetectProgrammer(DeviceCore& device, std::string&) {
  TfrmConnecting connecting(&frame_, device);
  connecting.exec();
}

StepEnd FrameOperation::RunRoutine(DeviceCore& device, DeviceOperation step, PipelineObserver&) {
  // What a Read brings into the images is one undoable step per image, however it ends.
  struct Transfer {
    std::vector<ImageDocument*> documents;
    ~Transfer() {
      for (ImageDocument* document : documents) document->EndTransfer();
    }
  } transfer;
  if (step == DeviceOperation::opRead)
    for (ImageDocument* document : {frame_.Host().code, frame_.Host().eeprom}) {
      document->BeginTransfer();
      transfer.documents.push_back(document);
    }
  TfrmInProgress progress(&frame_, device, step);
  progress.exec();
  StepEnd end;
  end.succeeded = progress.Succeeded();
  end.failure = progress.FailureText();
  end.thread_error = progress.ThreadError();
  end.aborted = progress.AbortedByUser();
  end.timed_out = progress.TimedOut();
  return end;
}

bool FrameOperation::Decide(const OperationFinding& finding) {
  // A refusal is a warning that stops the operation; a question a warning with OK (go on) and Cancel.
  if (finding.kind == FindingKind::kRefuse) {
    AskUser({&frame_, QMessageBox::Warning, QString(), Text(finding.text), QMessageBox::Ok, QMessageBox::Ok});
    return false;
  }
  QString text = Text(finding.text);
  if (!finding.question.empty()) text += "\n\n" + Text(finding.question);
  return AskUser({&frame_, QMessageBox::Warning, QString(), text, QMessageBox::Ok | QMessageBox::Cancel,
                  QMessageBox::Cancel}) == QMessageBox::Ok;
}

bool FrameOperation::AskedNotAgain(const std::string& key) const {
  return frame_.Main().ReadSetting(DoNotAskKey(key)) == "1";
}

void FrameOperation::DoNotAskAgain(const std::string& key) {
  frame_.Main().WriteSetting(DoNotAskKey(key), "1");
  frame_.UpdateAskAgain();
}

bool FrameOperation::ConfirmErase(const std::string& question) {
  if (AskedNotAgain("Erase")) return true;
  bool do_not_ask = false;
  MessageRequest request{
      &frame_,        QMessageBox::Warning, QString(), Text(question), QMessageBox::Yes | QMessageBox::No,
      QMessageBox::No};
  request.check_box_text = TrText(kDoNotAskAgain);
  request.check_box_checked = &do_not_ask;
  if (AskUser(request) != QMessageBox::Yes) return false;
  if (do_not_ask) DoNotAskAgain("Erase");
  return true;
}

std::optional<std::vector<bool>> FrameOperation::ConfirmSettingsWrite(const SettingsWriteQuestion& question) {
  // Settings nobody read or chose are always asked about, and start left out.
  std::vector<bool> write;
  bool all_answered = !question.AnyUnconfirmed();
  QStringList labels;
  for (const SettingsAreaToWrite& area : question.areas) {
    write.push_back(!area.unconfirmed);
    labels << TrFormat("Write %s", {area.label}).c_str();
    all_answered = all_answered && AskedNotAgain(area.ask_key);
  }
  if (all_answered) return write;
  bool do_not_ask = false;
  MessageRequest request{&frame_,
                         QMessageBox::Warning,
                         QString(),
                         Text(question.text),
                         QMessageBox::Yes | QMessageBox::Cancel,
                         QMessageBox::Cancel};
  request.choices = labels;
  request.choices_checked = &write;
  if (!question.AnyUnconfirmed()) {
    request.check_box_text = TrText(kDoNotAskAgain);
    request.check_box_checked = &do_not_ask;
  }
  if (AskUser(request) != QMessageBox::Yes) return std::nullopt;
  if (do_not_ask)
    for (const SettingsAreaToWrite& area : question.areas) DoNotAskAgain(area.ask_key);
  write.resize(question.areas.size(), false);
  return write;
}

void FrameOperation::NothingTicked(const std::string& text) {
  frame_.Report(Text(text));
  Inform(&frame_, text);
}

void FrameOperation::NotDetected(DeviceOperation step, const std::string&) {
  frame_.Report(TfrmDevice::tr("%1 not started: the programmer was not detected")
                    .arg(QString::fromUtf8(Tr(OperationName(step)))));
}

void FrameOperation::StepEnded(const StepReport& report) {
  frame_.ShowOperationEnd(report.step, report.end.thread_error, report.end.aborted, report.end.timed_out);
  DeviceCore& device = frame_.Core();
  frame_.Report(Text(StepResultLine(device, report)));
  // A Read's note says what the chip is (its silicon revision): the log keeps it, as a box would stop
  // every Read. The other notes warn of what the operation left or changed, in a box.
  if (!report.note.empty() && report.step == DeviceOperation::opRead)
    frame_.Report(Text(report.note));
  else if (!report.note.empty())
    Inform(&frame_, report.note);
  if (report.step == DeviceOperation::opVerify || report.step == DeviceOperation::opBlankCheck) {
    ShowErrorListing(&frame_, device.Errors(), device.DifferenceCount());
    if (auto* socket = dynamic_cast<SocketFamilyCore*>(&device); socket && !socket->Outcome().empty())
      Inform(&frame_, socket->Outcome());
  }
}

}  // namespace zembrix
