// The STK500 version 1 conversation.
#include "adapters/stk500/stk500_programmer.h"

#include <algorithm>

#include "text/translate.h"

namespace zembrix {

namespace {

using std::chrono::milliseconds;

// An answer starts within this time on a working board (the sketch answers as soon as it has the
// command; writes and erases add their own time on top).
constexpr milliseconds kAnswerTime{1500};
// One GET_SYNC while the board starts or comes back in step.
constexpr milliseconds kSyncTime{250};
constexpr int kResyncAttempts = 8;

constexpr const char* kNoArduino = TrMark(
    "No Arduino answers at %s: nothing came back while the board was reset and asked to synchronise. "
    "Check that this is the Arduino's port and that the baud rate is the sketch's (ArduinoISP: 19200).");
constexpr const char* kNotStk500 = TrMark(
    "The board at %s answers, but not in the STK500 protocol: load the ArduinoISP sketch onto it (an "
    "example of the Arduino IDE), or set the baud rate the sketch uses (ArduinoISP: 19200).");
constexpr const char* kStoppedAnswering = TrMark("The Arduino at %s stopped answering during %s.");
constexpr const char* kOutOfStep =
    TrMark("The Arduino at %s lost step during %s and did not answer GET_SYNC in step again.");
constexpr const char* kRefused = TrMark("The Arduino at %s refused %s (it answered STK_FAILED).");
constexpr const char* kNoDevice =
    TrMark("The Arduino at %s has no device parameters for %s (it answered STK_NODEVICE).");

std::string VersionText(const std::vector<std::uint8_t>& answer) {
  return std::to_string(answer.size() > 1 ? answer[1] : 0);
}

}  // namespace

Stk500Programmer::Stk500Programmer(Stk500Line& line, std::string port)
    : line_(line), port_(std::move(port)) {}

std::size_t Stk500Programmer::ReadCounted(std::span<std::uint8_t> buffer, milliseconds timeout) {
  const std::size_t n = line_.Read(buffer, timeout);
  counts_.received += n;
  return n;
}

bool Stk500Programmer::TryExchange(const stk500::Frame& frame, milliseconds timeout,
                                   std::vector<std::uint8_t>& answer) {
  line_.Write(frame.bytes);
  counts_.sent += frame.bytes.size();
  ++counts_.commands;
  answer.assign(1, 0);
  if (ReadCounted(answer, timeout) != 1) {
    answer.clear();
    return false;
  }
  const std::size_t rest = stk500::AnswerRest(frame, answer[0]);
  if (rest == 0) return false;
  answer.resize(1 + rest);
  const std::size_t got = ReadCounted(std::span(answer).subspan(1), kAnswerTime);
  answer.resize(1 + got);
  return got == rest;
}

bool Stk500Programmer::Resync() {
  ++counts_.resyncs;
  std::vector<std::uint8_t> answer;
  for (int attempt = 0; attempt < kResyncAttempts; ++attempt) {
    // Whatever is still on its way belongs to the step that went wrong.
    line_.Sleep(milliseconds(20));
    line_.Purge();
    if (TryExchange(stk500::GetSync(), kSyncTime, answer) &&
        stk500::CheckAnswer(stk500::GetSync(), answer) == stk500::AnswerStatus::kOk)
      return true;
  }
  return false;
}

std::vector<std::uint8_t> Stk500Programmer::Exchange(const stk500::Frame& frame, milliseconds timeout) {
  std::vector<std::uint8_t> answer;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (TryExchange(frame, timeout, answer)) {
      const stk500::AnswerStatus status = stk500::CheckAnswer(frame, answer);
      if (status == stk500::AnswerStatus::kOk) return answer;
      if (status == stk500::AnswerStatus::kFailed || status == stk500::AnswerStatus::kNoDevice)
        Refused(frame, status);
    }
    const bool silent = answer.empty();
    // Out of step, or a byte lost on the line: GET_SYNC brings the sketch back to the start of a command,
    // and the command goes once more (each one the sketch takes is complete in itself).
    if (!Resync()) {
      throw EStk500Error(TrFormat(silent ? kStoppedAnswering : kOutOfStep, {port_, frame.name}));
    }
  }
  throw EStk500Error(TrFormat(kOutOfStep, {port_, frame.name}));
}

void Stk500Programmer::Refused(const stk500::Frame& frame, stk500::AnswerStatus status) const {
  throw EStk500Error(
      TrFormat(status == stk500::AnswerStatus::kNoDevice ? kNoDevice : kRefused, {port_, frame.name}));
}

void Stk500Programmer::Connect() {
  connected_ = false;
  // Opening the port raised DTR already, which reset the board; lowering and raising the lines again
  // starts it at a known moment, also when the port was open before.
  line_.SetResetLines(false);
  line_.Sleep(milliseconds(50));
  line_.SetResetLines(true);
  line_.Sleep(milliseconds(50));
  const stk500::Frame sync = stk500::GetSync();
  std::uint64_t heard = 0;
  bool in_step = false;
  std::vector<std::uint8_t> answer;
  const int attempts = static_cast<int>(kStartTime / kSyncTime);
  for (int attempt = 0; attempt < attempts && !in_step; ++attempt) {
    line_.Purge();
    const std::uint64_t before = counts_.received;
    in_step = TryExchange(sync, kSyncTime, answer) &&
              stk500::CheckAnswer(sync, answer) == stk500::AnswerStatus::kOk;
    heard += counts_.received - before;
  }
  if (!in_step) throw EStk500Error(TrFormat(heard == 0 ? kNoArduino : kNotStk500, {port_}));
  // Earlier requests may still be answered: one more, with nothing after its answer, is the start.
  line_.Sleep(milliseconds(20));
  line_.Purge();
  Exchange(sync, kAnswerTime);

  const std::vector<std::uint8_t> sign_on = Exchange(stk500::GetSignOn(), kAnswerTime);
  std::string name(sign_on.begin() + 1, sign_on.end() - 1);
  const std::string hardware =
      VersionText(Exchange(stk500::GetParameter(stk500::kHardwareVersion), kAnswerTime));
  const std::string major = VersionText(Exchange(stk500::GetParameter(stk500::kSoftwareMajor), kAnswerTime));
  const std::string minor = VersionText(Exchange(stk500::GetParameter(stk500::kSoftwareMinor), kAnswerTime));
  identity_ = TrFormat("%s, hardware %s, firmware %s.%s", {name, hardware, major, minor});
  connected_ = true;
}

void Stk500Programmer::SetDevice(const stk500::DeviceParameters& device) {
  Exchange(stk500::SetDevice(device), kAnswerTime);
  Exchange(stk500::SetDeviceExt(device), kAnswerTime);
}

void Stk500Programmer::EnterProgMode() {
  Exchange(stk500::EnterProgMode(), kAnswerTime);
}

void Stk500Programmer::LeaveProgMode() {
  Exchange(stk500::LeaveProgMode(), kAnswerTime);
}

std::uint8_t Stk500Programmer::Universal(std::uint8_t b1, std::uint8_t b2, std::uint8_t b3, std::uint8_t b4) {
  return Exchange(stk500::Universal(b1, b2, b3, b4), kAnswerTime)[1];
}

void Stk500Programmer::LoadAddress(std::uint16_t address) {
  Exchange(stk500::LoadAddress(address), kAnswerTime);
}

void Stk500Programmer::ProgPage(stk500::Memory memory, std::span<const std::uint8_t> data) {
  const milliseconds programming = memory == stk500::Memory::kEeprom
                                       ? eeprom_byte_time_ * static_cast<int>(data.size())
                                       : milliseconds(100);
  Exchange(stk500::ProgPage(memory, data), kAnswerTime + programming);
}

void Stk500Programmer::ReadPage(stk500::Memory memory, std::span<std::uint8_t> data) {
  const std::vector<std::uint8_t> answer = Exchange(stk500::ReadPage(memory, data.size()), kAnswerTime);
  std::copy(answer.begin() + 1, answer.end() - 1, data.begin());
}

}  // namespace zembrix
