// The operation engine, detection and the device slot, run against a scripted programmer: threads, the
// routine guard, progress, stop requests, ReInit and the reopen of the remembered device.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>

#include "devices/detection.h"
#include "devices/device_classes.h"
#include "devices/device_session.h"
#include "devices/errors.h"
#include "devices/operation_runner.h"
#include "devices/programmer_board_link.h"
#include "link/comm_errors.h"
#include "link/send_thread.h"
#include "link/serial_port.h"
#include "scripted_programmer.h"

namespace zembrix {
namespace {

using testing::Backend;
using testing::ScriptedLine;
using namespace std::chrono_literals;

// A minimal socket family: Read reads the ticked CODE areas, Erase sends "E", the rest have no routine.
class TestFamily : public DeviceCore {
 public:
  explicit TestFamily(DeviceHost& host) : DeviceCore(host), board_(*this, "S 3") {
    host.swap_hex_bytes = true;
  }
  ProgrammerBoardLink* Board() override { return &board_; }
  void SelectRoutine(DeviceOperation operation) override {
    if (operation == DeviceOperation::opRead) {
      SetRoutine([this] {
        board_.RunRoutineOnPort([this] {
          board_.PreparePort(true);
          for (std::size_t i : State().TickedAreas())
            if (Areas()[i].AreaType == "CODE") board_.ReadAreaToImage(i, Host().CodeImage(), 2, kNoSelector);
        });
      });
    } else if (operation == DeviceOperation::opErase) {
      SetRoutine([this] {
        board_.RunRoutineOnPort([this] {
          board_.PreparePort(false);
          ExchangeCommand(Thread(), "E\r");
        });
      });
    } else {
      SetRoutine(nullptr);
    }
  }

 private:
  ProgrammerBoardLink board_;
};

const TConstructorType kTestFamilies[] = {
    {"TestFamily",
     [](DeviceHost& h) -> std::unique_ptr<DeviceCore> { return std::make_unique<TestFamily>(h); },
     FrameShape::fsSocket,
     SimulatedTarget::stNone,
     {}}};

constexpr const char* kCatalogue =
    "[Chip T1]\nLevel1=Test\nInitClass=TestFamily\nItemCaption=Test one\n"
    "Area_1_content=FLASH|Program\nArea_1_data=CODE,0,3,8\n"
    "Area_2_content=EEPROM|Data\nArea_2_data=EEPROM,0,1,8\n"
    "[Chip T2]\nLevel1=Test\nInitClass=TestFamily\nItemCaption=Test two\n"
    "[Chip Orphan]\nInitClass=NoSuchFamily\n";

// The front end's side, recording what the thread reports.
class RecordingObserver : public OperationObserver {
 public:
  void ResetProgress() override { ++resets; }
  void ShowProgress(int percent) override { last_percent = percent; }
  void OperationFinished() override {
    std::lock_guard lock(mutex);
    finished = true;
    cv.notify_all();
  }
  bool KeepsThreadExceptions() const override { return true; }
  void ThreadException(const std::string& text) override {
    std::lock_guard lock(mutex);
    exception = text;
  }
  bool WaitFinished(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex);
    return cv.wait_for(lock, limit, [&] { return finished; });
  }
  std::atomic<int> resets{0};
  std::atomic<int> last_percent{-1};
  std::mutex mutex;
  std::condition_variable cv;
  bool finished = false;
  std::optional<std::string> exception;
};

std::string Programmer(const std::string& l) {
  if (l == "\x03") return "Zembrix programmer 1.0\r\n>";
  if (l == "S 3\r") return l + "\r\n>";
  if (l == "R 0000 0003\r") return l + "\r\n0000=A1A2A3A4\r\n>";
  if (l == "E\r") return l + "\r\n-";  // wrong prompt: the erase fails
  return "";
}

class EngineTest : public ::testing::Test {
 protected:
  EngineTest() : line_(Backend::kSimulated, Programmer) {
    loaded_.catalogue.AddText(kCatalogue);
    std::vector<CatalogueError> errors;
    loaded_.menu = BuildDeviceMenu(loaded_.catalogue, errors);
    host_.code = &images_.code;
    host_.eeprom = &images_.eeprom;
    host_.comm = &line_.Comm();
  }
  std::unique_ptr<DeviceCore> Open(const std::string& name) {
    return OpenDevice(loaded_.catalogue, name, host_, nullptr, kTestFamilies);
  }

  ScriptedLine line_;
  LoadedCatalogue loaded_;
  Workspace images_;
  MemoryImage& code_ = images_.code.TransferImage();
  MemoryImage& eeprom_ = images_.eeprom.TransferImage();
  DeviceHost host_;
};

TEST_F(EngineTest, OpeningSizesImagesAndClosingRestoresTabs) {
  auto device = Open("T1");
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->ItemCaption, "Test one");
  EXPECT_EQ(code_.DataCount(), 4);
  EXPECT_EQ(eeprom_.DataCount(), 2);
  EXPECT_EQ(host_.code_tab_caption, "FLASH");
  EXPECT_TRUE(host_.eeprom_tab_visible);
  EXPECT_TRUE(host_.swap_hex_bytes);
  EXPECT_TRUE(device->NeedsConnect());
  EXPECT_FALSE(device->Connected());
  device.reset();
  EXPECT_EQ(host_.code_tab_caption, "Data");
  EXPECT_FALSE(host_.eeprom_tab_visible);
  EXPECT_EQ(code_.DataCount(), 4);  // images keep their size
  EXPECT_EQ(Open("Orphan"), nullptr);

  // A device that leaves its port open (as the in-circuit families do) releases it when it goes.
  device = Open("T1");
  line_.Comm().Open();
  device.reset();
  EXPECT_FALSE(line_.Comm().IsOpen());
}

TEST_F(EngineTest, AFinishedTransferMarksOnlyTheTickedAreasImages) {
  auto device = Open("T1");
  for (ImageDocument* document : {&images_.code, &images_.eeprom}) {
    document->SetFile("/home/user/blink.hex", 0);
    document->ChangeBytes(0, 1, [](MemoryImage& image) { image.SetByte(0, 0x12); });
  }
  device->State().SetAreaTicked(0, true);
  device->MarkTransferredImages(DeviceOperation::opWrite);
  EXPECT_FALSE(images_.code.NeedsSaving());
  EXPECT_EQ(images_.code.FileName(), "/home/user/blink.hex");
  EXPECT_TRUE(images_.eeprom.IsModified());

  // What a Read brought is the chip's: no longer the file's, and in need of a save.
  device->MarkTransferredImages(DeviceOperation::opRead);
  EXPECT_EQ(images_.code.FileName(), "");
  EXPECT_EQ(images_.code.ChipName(), "Test one");
  EXPECT_FALSE(images_.code.IsModified());
  EXPECT_TRUE(images_.code.NeedsSaving());
  EXPECT_EQ(images_.eeprom.FileName(), "/home/user/blink.hex");
  images_.code.SetFile("/home/user/read.hex", 0);
  EXPECT_FALSE(images_.code.NeedsSaving());
}

TEST_F(EngineTest, ReadAfterDetectionFillsTheImageAndClosesThePort) {
  auto device = Open("T1");
  int detections = 0;
  device->SetConnectHandler([&](DeviceCore& d) {
    ++detections;
    return DetectProgrammerBlocking(d, 1);
  });
  device->State().SetAreaTicked(0, true);
  device->SelectRoutine(DeviceOperation::opRead);
  device->CheckConnected();
  EXPECT_TRUE(device->Connected());
  RecordingObserver observer;
  device->StartThread(observer);
  ASSERT_TRUE(observer.WaitFinished(5s));
  device->WaitThreadDone();
  EXPECT_EQ(code_.Bytes(), (std::vector<std::uint8_t>{0xA1, 0xA2, 0xA3, 0xA4}));
  EXPECT_EQ(observer.resets, 1);
  EXPECT_EQ(observer.last_percent, 100);
  EXPECT_FALSE(observer.exception);
  EXPECT_FALSE(line_.Comm().IsOpen());
  // Detected once: the next operation does not detect again; ReInit does at once.
  device->CheckConnected();
  EXPECT_EQ(detections, 1);
  device->ReInit();
  EXPECT_EQ(detections, 2);
  EXPECT_EQ(line_.Lines(), (std::vector<std::string>{"\x03", "S 3\r", "R 0000 0003\r", "\x03", "S 3\r"}));
}

TEST_F(EngineTest, FailingRoutineStillClosesPortAndFinishes) {
  auto device = Open("T1");
  device->SelectRoutine(DeviceOperation::opErase);
  RecordingObserver observer;
  device->StartThread(observer);
  ASSERT_TRUE(observer.WaitFinished(5s));
  device->WaitThreadFinished();
  EXPECT_FALSE(line_.Comm().IsOpen());
  std::lock_guard lock(observer.mutex);
  EXPECT_EQ(observer.exception, kNotValidAnswer);
}

TEST_F(EngineTest, FailedDetectionIsASilentAbortAndNeedlessOnesAreSkipped) {
  auto device = Open("T1");
  EXPECT_THROW(device->CheckConnected(), EAbort);  // no detection handler: nothing detected
  device->SetConnectHandler([](DeviceCore&) { return false; });
  EXPECT_THROW(device->CheckConnected(), EAbort);
  device->SetNeedsConnect(false);
  device->SetConnectHandler([](DeviceCore&) -> bool { throw std::logic_error("must not detect"); });
  EXPECT_NO_THROW(device->CheckConnected());
  EXPECT_TRUE(device->Connected());
}

// An operation without a routine: the thread ends at once, no finished report, so the progress window
// stays open until Abort; nothing is sent.
TEST_F(EngineTest, OperationWithoutRoutineNeverReportsFinished) {
  auto device = Open("T1");
  device->SelectRoutine(DeviceOperation::opVerify);
  EXPECT_FALSE(device->Routine());
  RecordingObserver observer;
  device->StartThread(observer);
  device->WaitThreadDone();
  EXPECT_FALSE(observer.WaitFinished(100ms));
  EXPECT_TRUE(line_.Lines().empty());
}

TEST_F(EngineTest, SecondThreadIsRefusedAndAbortStopsAPendingRead) {
  ScriptedLine silent(Backend::kSimulated,
                      [](const std::string& l) { return l.size() > 1 ? l : std::string(); });
  host_.comm = &silent.Comm();
  auto device = Open("T1");
  device->State().SetAreaTicked(0, true);
  device->SelectRoutine(DeviceOperation::opRead);
  RecordingObserver observer;
  device->StartThread(observer);
  EXPECT_THROW(device->StartThread(observer), EAbort);
  std::this_thread::sleep_for(50ms);
  const auto start = std::chrono::steady_clock::now();
  device->RequestStop(true);
  ASSERT_TRUE(observer.WaitFinished(1s));
  device->WaitThreadFinished();  // the report comes after the thread's end step
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  EXPECT_FALSE(silent.Comm().IsOpen());
  // The interrupted wait for the event character reports itself.
  std::lock_guard lock(observer.mutex);
  ASSERT_TRUE(observer.exception);
  EXPECT_EQ(observer.exception->rfind("GetOverlappedResult error: ", 0), 0u) << *observer.exception;
}

TEST_F(EngineTest, DetectionFailuresAndMessages) {
  struct Case {
    testing::Script script;
    const char* answer;
  } cases[] = {
      {[](const std::string& l) { return l == "\x03" ? std::string("Other box\r\n>") : std::string(); },
       kDontDetect},
      // Another device's answer without the programmer's prompt is no silence either.
      {[](const std::string& l) {
         return l == "\x03" ? std::string("Hello from an Arduino\r\n") : std::string();
       },
       kDontDetect},
      {[](const std::string& l) {
         return l == "\x03" ? std::string("Zembrix\r\n>") : std::string("S 2\r\r\n>");
       },
       "Command error : S 3\r"},
  };
  for (const Case& c : cases) {
    ScriptedLine other(Backend::kSimulated, c.script);
    host_.comm = &other.Comm();
    auto device = Open("T1");
    std::string answer;
    EXPECT_FALSE(DetectProgrammerBlocking(*device, 2, &answer));
    EXPECT_EQ(answer, c.answer);
    EXPECT_FALSE(device->Connected());
    const auto lines = other.Lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "\x03"), 2);
    EXPECT_FALSE(other.Comm().IsOpen());
  }
}

// Detection and a read through the POSIX backend on a pseudo-terminal.
TEST_F(EngineTest, DetectionAndReadOverAPty) {
  ScriptedLine pty(Backend::kPty, Programmer);
  host_.comm = &pty.Comm();
  auto device = Open("T1");
  std::string answer;
  ASSERT_TRUE(DetectProgrammerBlocking(*device, 1, &answer));
  EXPECT_EQ(answer, "Zembrix programmer 1.0\r\n>");
  device->State().SetAreaTicked(0, true);
  device->SelectRoutine(DeviceOperation::opRead);
  RecordingObserver observer;
  device->StartThread(observer);
  ASSERT_TRUE(observer.WaitFinished(5s));
  device->WaitThreadFinished();
  EXPECT_EQ(code_.Bytes(), (std::vector<std::uint8_t>{0xA1, 0xA2, 0xA3, 0xA4}));
  EXPECT_FALSE(pty.Comm().IsOpen());
}

// The window's flow: a failed attempt is described (no box) and the next one starts after the pause;
// success shows "Answer".
TEST_F(EngineTest, DetectionWindowFlow) {
  int calls = 0;
  ScriptedLine flaky(Backend::kSimulated, [&calls](const std::string& l) -> std::string {
    if (l == "\x03") return ++calls == 1 ? "garbage\r\n>" : "Zembrix v2\r\n>";
    return l + "\r\n>";
  });
  host_.comm = &flaky.Comm();
  auto device = Open("T1");
  std::mutex m;
  std::condition_variable cv;
  std::vector<bool> results;
  ProgrammerDetection detection(*device, [&](bool ok) {
    std::lock_guard lock(m);
    results.push_back(ok);
    cv.notify_all();
  });
  std::vector<std::pair<std::string, std::string>> boxes;
  detection.show_messages = true;
  detection.message_box = [&](const std::string& caption, const std::string& text) {
    boxes.emplace_back(caption, text);
  };
  auto wait_result = [&](std::size_t n) {
    std::unique_lock lock(m);
    return cv.wait_for(lock, 5s, [&] { return results.size() >= n; }) ? results[n - 1] : false;
  };
  detection.StartAttempt();
  EXPECT_FALSE(wait_result(1));
  EXPECT_EQ(detection.AttemptFailed(), ProgrammerDetection::Next::kNextAttempt);
  EXPECT_EQ(detection.LastAnswer(), kDontDetect);
  EXPECT_EQ(detection.LastPlainText(),
            "the device on the simulator answers, but it is not a Zembrix programmer");
  // The failure came at once, so most of the period is still to wait.
  EXPECT_GT(detection.PauseMs(), kAttemptPeriodMs / 2);
  detection.StartNextAttempt();
  EXPECT_TRUE(wait_result(2));
  EXPECT_EQ(detection.AttemptSucceeded(), ProgrammerDetection::Next::kClose);
  EXPECT_EQ(detection.LastPlainText(), "");
  detection.Close();
  EXPECT_EQ(detection.AttemptText(), "    2");
  detection.Tick();
  EXPECT_EQ(detection.TimerText(), "  0.1");
  EXPECT_TRUE(device->Connected());
  EXPECT_EQ(boxes, (std::vector<std::pair<std::string, std::string>>{{"Answer", "Zembrix v2\r\n>"}}));
}

TEST(DetectionTextTest, PlainWordsForEachWayAnAttemptFails) {
  const struct {
    DetectionStep step;
    const char* port;
    int error_code;
    const char* text;
  } cases[] = {
      {DetectionStep::kOpen, "/dev/ttyUSB0", ENOENT,
       "/dev/ttyUSB0 does not exist: connect the programmer or choose another port"},
      {DetectionStep::kOpen, "/dev/serial/by-id/usb-FTDI-if00", ENOENT,
       "/dev/serial/by-id/usb-FTDI-if00 does not exist: connect the programmer or choose another port"},
      {DetectionStep::kOpen, "/dev/ttyACM0", EACCES, "no permission to open /dev/ttyACM0"},
      {DetectionStep::kOpen, "/dev/ttyACM0", EBUSY, "/dev/ttyACM0 is in use by another program"},
      {DetectionStep::kOpen, "/tmp/file", ENOTTY, "/tmp/file is not a serial port"},
      {DetectionStep::kOpen, "", ENOENT,
       "no port (none is chosen) does not exist: connect the programmer or "
       "choose another port"},
      {DetectionStep::kIdentification, "/dev/ttyUSB0", 0,
       "no answer from the programmer on /dev/ttyUSB0: check the cable, its power and the speed"},
      {DetectionStep::kNotProgrammer, "/dev/ttyUSB0", 0,
       "the device on /dev/ttyUSB0 answers, but it is not a Zembrix programmer"},
      {DetectionStep::kFamilyCode, "sim", 0,
       "the programmer on the simulator answered, but did not confirm the family code S 3"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PlainDetectionFailure(c.step, c.port, c.error_code, "S 3"), c.text)
        << c.port << " " << c.error_code;
}

TEST(DetectionTextTest, AttemptsStartAtMostTwiceASecond) {
  EXPECT_EQ(PauseBeforeNextAttemptMs(0), kAttemptPeriodMs);
  EXPECT_EQ(PauseBeforeNextAttemptMs(120), kAttemptPeriodMs - 120);
  EXPECT_EQ(PauseBeforeNextAttemptMs(kAttemptPeriodMs), 0);
  EXPECT_EQ(PauseBeforeNextAttemptMs(2100), 0);  // a timed-out attempt has waited long enough
  EXPECT_EQ(PauseBeforeNextAttemptMs(-5), kAttemptPeriodMs);
}

// A port that does not exist fails at once, says so in plain words, and leaves nothing open.
TEST_F(EngineTest, DetectionOnAMissingPort) {
  TComm missing;
  missing.SetEventsEnabled(false);
  missing.SetDeviceName("/nonexistent-zembrix-dir/ttyUSB0");
  host_.comm = &missing;
  auto device = Open("T1");
  std::string answer;
  EXPECT_FALSE(DetectProgrammerBlocking(*device, 1, &answer));
  EXPECT_EQ(answer.rfind(kErrorAccessingDevice, 0), 0u) << answer;  // the component's own text stays
  ProgrammerDetection detection(*device, {});
  detection.DetectProgrammer();
  EXPECT_EQ(detection.LastPlainText(),
            "/nonexistent-zembrix-dir/ttyUSB0 does not exist: connect the programmer or choose another port");
  EXPECT_FALSE(missing.IsOpen());
}

// Abort during an attempt: the wait is woken, the late failure is ignored, no box is shown.
TEST_F(EngineTest, DetectionAbort) {
  ScriptedLine silent(Backend::kSimulated, [](const std::string&) { return std::string(); });
  host_.comm = &silent.Comm();
  auto device = Open("T1");
  std::atomic<int> posted{0};
  ProgrammerDetection detection(*device, [&](bool) { ++posted; });
  int boxes = 0;
  detection.show_messages = true;
  detection.message_box = [&](const std::string&, const std::string&) { ++boxes; };
  detection.StartAttempt();
  std::this_thread::sleep_for(50ms);
  const auto start = std::chrono::steady_clock::now();
  detection.Close();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  EXPECT_TRUE(detection.Stopping());
  EXPECT_EQ(posted, 1);
  EXPECT_EQ(detection.AttemptFailed(), ProgrammerDetection::Next::kIgnore);
  EXPECT_EQ(boxes, 0);
  EXPECT_FALSE(device->Connected());
  EXPECT_FALSE(silent.Comm().IsOpen());
}

TEST_F(EngineTest, SessionOpensClosesAndReopensTheRememberedDevice) {
  DeviceSession session(loaded_, host_, kTestFamilies);
  std::vector<std::string> stored;
  session.store_default_device = [&](const std::string& name) { stored.push_back(name); };
  EXPECT_FALSE(session.ReopenDefaultDevice(""));
  EXPECT_FALSE(session.ReopenDefaultDevice("Gone"));
  EXPECT_TRUE(session.ReopenDefaultDevice("T2"));
  ASSERT_NE(session.Device(), nullptr);
  EXPECT_EQ(session.Device()->ItemCaption, "Test two");
  session.DeviceOpenExecute("Orphan");  // no family answers: no frame, but remembered
  EXPECT_EQ(session.Device(), nullptr);
  EXPECT_EQ(session.DefaultDevice(), "Orphan");
  session.DeviceOpenExecute("T1");
  session.DeviceCloseExecute();
  EXPECT_EQ(session.Device(), nullptr);
  EXPECT_EQ(session.DefaultDevice(), "T1");
  EXPECT_EQ(stored, (std::vector<std::string>{"T2", "Orphan", "T1"}));
}

}  // namespace
}  // namespace zembrix

namespace zembrix {
namespace {

// The run without a window: areas and settings by name, the refusals, and the silence time-out.
class DeviceRunTest : public ::testing::Test {
 protected:
  DeviceRunTest() {
    std::string text = kCatalogue;
    text.insert(text.find("[Chip T2]"),
                "Param_1_content=Osc|OSC|FUSES\nParam_1_choice1=RC\nParam_1_choice2=XT\n");
    loaded_.catalogue.AddText(text);
    std::vector<CatalogueError> errors;
    loaded_.menu = BuildDeviceMenu(loaded_.catalogue, errors);
  }
  std::unique_ptr<DeviceRun> Run(testing::Script script) {
    return std::make_unique<DeviceRun>(
        loaded_, "T1", "sim",
        [script](const DeviceDescription& d, TComm& comm) {
          EXPECT_EQ(d.Areas.size(), 2u);
          comm.SetSimulatedPeer(std::make_shared<testing::ScriptedPeer>(script));
        },
        kTestFamilies);
  }
  LoadedCatalogue loaded_;
};

TEST_F(DeviceRunTest, AreasAndSettingsByName) {
  auto run = Run(Programmer);
  run->SelectAreas({});
  EXPECT_EQ(run->Device().State().TickedAreas(), (std::vector<std::size_t>{0, 1}));
  run->SelectAreas({"eeprom"});
  EXPECT_EQ(run->Device().State().TickedAreas(), (std::vector<std::size_t>{1}));
  run->SelectAreas({"CODE", "EEPROM"});
  EXPECT_EQ(run->Device().State().TickedAreas(), (std::vector<std::size_t>{0, 1}));
  EXPECT_THROW(run->SelectAreas({"FUSES"}), EUsageError);
  run->ApplySetting("OSC", "XT");
  EXPECT_EQ(run->ParameterLines(), (std::vector<std::string>{"Osc: XT"}));
  run->ApplySetting("Osc", "1");
  EXPECT_EQ(run->ParameterLines(), (std::vector<std::string>{"Osc: RC"}));
  EXPECT_THROW(run->ApplySetting("OSC", "HS"), EUsageError);
  EXPECT_THROW(run->ApplySetting("NONE", "RC"), EUsageError);
  EXPECT_THROW(DeviceRun(loaded_, "Missing", "sim", {}, kTestFamilies), EUsageError);
  EXPECT_THROW(DeviceRun(loaded_, "Orphan", "sim", {}, kTestFamilies), EDeviceError);
}

TEST_F(DeviceRunTest, ReadRefusalsAndSilence) {
  auto run = Run(Programmer);
  run->SelectAreas({"CODE"});
  std::vector<int> percents;
  run->Run(DeviceOperation::opRead, 5, 1, [&](int p) { percents.push_back(p); });
  EXPECT_EQ(run->Code().Bytes(), (std::vector<std::uint8_t>{0xA1, 0xA2, 0xA3, 0xA4}));
  ASSERT_FALSE(percents.empty());
  EXPECT_EQ(percents.back(), 100);
  try {
    run->Run(DeviceOperation::opVerify, 5, 1);
    FAIL() << "no routine must not wait for ever";
  } catch (const EDeviceError& e) {
    EXPECT_STREQ(e.what(), "Verify is not available for this device");
  }
  try {
    run->Run(DeviceOperation::opErase, 5, 1);
    FAIL();
  } catch (const EDeviceError& e) {
    EXPECT_STREQ(e.what(), kNotValidAnswer);
  }

  // Detected, then the head line is echoed and nothing follows.
  auto silent = Run([](const std::string& l) { return l == "R 0000 0003\r" ? l : Programmer(l); });
  silent->SelectAreas({"CODE"});
  const auto start = std::chrono::steady_clock::now();
  try {
    silent->Run(DeviceOperation::opRead, 1, 1);
    FAIL();
  } catch (const EDeviceError& e) {
    EXPECT_STREQ(e.what(), kProgrammerStoppedAnswering);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);

  auto absent = Run([](const std::string&) { return std::string(); });
  absent->SelectAreas({"CODE"});
  try {
    absent->Run(DeviceOperation::opRead, 1, 1);
    FAIL();
  } catch (const EDeviceError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Programmer not detected: WaitForSingleObject error", 0), 0u)
        << e.what();
  }
}

}  // namespace
}  // namespace zembrix
