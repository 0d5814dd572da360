// The transport thread and its timed transfers. A transfer completes at once with what the device takes
// or holds; otherwise it waits (poll) on the device and the wake event within the port time-outs. The wake
// event stays set once set, so a stop request is never lost between two waits.
#include "link/send_thread.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>
#include <system_error>

#include "link/comm_errors.h"
#include "link/main_thread_calls.h"
#include "link/posix_serial_device.h"
#include "link/serial_port.h"

namespace zembrix {

namespace {

using Clock = std::chrono::steady_clock;

// What a woken wait reports: the transfer was not complete when the wait ended.
constexpr int kIncomplete = ECANCELED;

[[noreturn]] void Fail(const char* format, int code) {
  throw ESendThreadError(FormatWithCode(format, code));
}

// The same with a second line in plain words: the coded first line is what the programmer's users know.
[[noreturn]] void Fail(const char* format, int code, const std::string& words) {
  throw ESendThreadError(FormatWithCode(format, code) + "\n" + words);
}

std::int64_t MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Milliseconds left of a limit that started at start; limit 0 means none (-1 for poll).
std::int64_t LeftOf(std::uint64_t limit_ms, Clock::time_point start) {
  if (limit_ms == 0) return -1;
  return static_cast<std::int64_t>(limit_ms) - MsSince(start);
}

int ToPollMs(std::int64_t ms) {
  if (ms < 0) return -1;
  return static_cast<int>(std::min<std::int64_t>(ms, std::numeric_limits<int>::max()));
}

std::string MessageOf(const std::exception_ptr& raised) {
  try {
    std::rethrow_exception(raised);
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return "Unknown exception";
  }
}

}  // namespace

std::shared_ptr<TSendThread> TSendThread::Create(bool create_suspended, TCustomComm& comm) {
  auto thread = std::make_shared<TSendThread>(CreateKey{}, comm);
  if (!create_suspended) thread->Resume();
  return thread;
}

TSendThread::TSendThread(CreateKey, TCustomComm& comm) : comm_(comm) {
  wake_fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wake_fd_ < 0) throw std::system_error(errno, std::generic_category());
}

TSendThread::~TSendThread() {
  ::close(wake_fd_);
}

void TSendThread::Resume() {
  if (started_.exchange(true)) return;
  // The running body holds the thread object, so it lives until the body ends whoever lets go first.
  std::thread([self = shared_from_this()] { self->Body(); }).detach();
}

void TSendThread::SetWakeEvent() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = ::write(wake_fd_, &one, sizeof one);
}

bool TSendThread::Finished() const {
  std::lock_guard lock(finish_mutex_);
  return finished_;
}

bool TSendThread::WaitFor(int timeout_ms) const {
  std::unique_lock lock(finish_mutex_);
  if (timeout_ms < 0) {
    finish_cv_.wait(lock, [this] { return finished_; });
    return true;
  }
  return finish_cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [this] { return finished_; });
}

std::optional<std::string> TSendThread::EscapedMessage() const {
  std::lock_guard lock(finish_mutex_);
  return escaped_message_;
}

void TSendThread::Body() {
  std::exception_ptr raised;
  try {
    if (OnRun) OnRun();
  } catch (...) {
    raised = std::current_exception();
  }
  std::optional<std::string> message;
  if (raised) {
    message = MessageOf(raised);
    std::lock_guard lock(finish_mutex_);
    escaped_message_ = message;
  }
  try {
    if (OnDone) OnDone();
  } catch (...) {
    if (!message) {
      message = MessageOf(std::current_exception());
      std::lock_guard lock(finish_mutex_);
      escaped_message_ = message;
    }
  }
  // The report comes after OnDone, so the frame already counts the thread as ended while the box is up.
  if (message) {
    if (OnException) {
      OnException(*message);
    } else {
      ReportThreadException(*message);
    }
  }
  // The routine's captures go before the end is announced, so that nothing of the caller's outlives a
  // caller that returns as soon as it sees the end (a program leaving main).
  OnRun = nullptr;
  OnDone = nullptr;
  OnException = nullptr;
  {
    std::lock_guard lock(finish_mutex_);
    finished_ = true;
  }
  finish_cv_.notify_all();
}

void TSendThread::StopCheck() {
  if (Terminated()) throw EAbort();
}

void TSendThread::Purge() {
  if (!comm_.IsOpen()) return;
  try {
    comm_.Device().Purge();
  } catch (const std::system_error&) {
  }
}

void TSendThread::SetTimeouts(int read_interval, int read_multiplier, int read_constant, int write_multiplier,
                              int write_constant, int factor) {
  auto times = [factor](int value) {
    int product = 0;
    if (__builtin_mul_overflow(value, factor, &product)) throw EIntOverflow();
    return static_cast<std::uint32_t>(product);
  };
  CommTimeouts timeouts;
  timeouts.read_interval = times(read_interval);
  timeouts.read_multiplier = times(read_multiplier);
  timeouts.read_constant = times(read_constant);
  timeouts.write_multiplier = times(write_multiplier);
  timeouts.write_constant = times(write_constant);
  comm_.SetCommTimeouts(timeouts);
}

void TSendThread::SetEventChar(char c) {
  if (!comm_.IsOpen()) throw ESendThreadError(EBADF);
  LineSettings settings = comm_.DeviceSettings();
  settings.evt_char = static_cast<std::uint8_t>(c);
  try {
    comm_.WriteDeviceSettings(settings);
  } catch (const std::system_error& error) {
    throw ESendThreadError(error.code().value());
  }
  comm_.SetEventMask(EV_RXFLAG);
}

bool TSendThread::WriteStr(std::string_view text) {
  const std::size_t length = std::min(text.size(), buffer_.size());
  if (length > 0) std::memcpy(buffer_.data(), text.data(), length);
  return WriteBlock(length, buffer_.data()) == length;
}

std::size_t TSendThread::WriteBlock(std::size_t count, const std::uint8_t* bytes) {
  if (count == 0) throw EAbort();
  std::exception_ptr failure;
  std::size_t written = 0;
  try {
    written = WriteTransfer(count, bytes);
  } catch (...) {
    failure = std::current_exception();
  }
  CheckCommErrors();
  StopCheck();
  if (failure) std::rethrow_exception(failure);
  return written;
}

std::size_t TSendThread::WriteTransfer(std::size_t count, const std::uint8_t* bytes) {
  if (!comm_.IsOpen()) Fail("Write to CommPort error: %d ", EBADF);
  SerialDevice& device = comm_.Device();
  std::size_t done = 0;
  try {
    done = device.Write({bytes, count});
  } catch (const std::system_error& error) {
    Fail("Write to CommPort error: %d ", error.code().value(), PortFailureWords(error.code().value()));
  }
  if (done == count) return done;
  const std::uint64_t total = comm_.Timeouts().WriteTotalMs(count);
  const auto start = Clock::now();
  while (done < count) {
    const std::int64_t left = LeftOf(total, start);
    if (total != 0 && left <= 0) break;  // the write's time is up: fewer bytes went out
    WaitResult result{};
    try {
      result = device.WaitWritable(ToPollMs(left), wake_fd_);
    } catch (const std::system_error& error) {
      Fail("Write. WAIT_FAILED error: %d ", error.code().value(), PortFailureWords(error.code().value()));
    }
    if (result == WaitResult::kWoken) Fail("Write. GetOverlappedResult error: %d", kIncomplete);
    if (result == WaitResult::kTimeout) break;
    try {
      done += device.Write({bytes + done, count - done});
    } catch (const std::system_error& error) {
      Fail("Write. GetOverlappedResult error: %d", error.code().value(),
           PortFailureWords(error.code().value()));
    }
  }
  return done;
}

std::size_t TSendThread::ReadBlock(std::size_t count, std::uint8_t* buffer) {
  if (count == 0) throw EAbort();
  std::exception_ptr failure;
  std::size_t got = 0;
  try {
    got = ReadTransfer(count, buffer);
  } catch (...) {
    failure = std::current_exception();
  }
  CheckCommErrors();
  StopCheck();
  if (failure) std::rethrow_exception(failure);
  return got;
}

std::size_t TSendThread::ReadTransfer(std::size_t count, std::uint8_t* buffer) {
  if (!comm_.IsOpen()) Fail("ReadFile error: %d", EBADF);
  SerialDevice& device = comm_.Device();
  const CommTimeouts timeouts = comm_.Timeouts();
  auto read_more = [&](std::size_t done, const char* failure) -> std::size_t {
    try {
      return device.Read({buffer + done, count - done});
    } catch (const std::system_error& error) {
      Fail(failure, error.code().value(), PortFailureWords(error.code().value()));
    }
  };
  auto wait = [&](std::int64_t left) {
    WaitResult result{};
    try {
      result = device.WaitReadable(ToPollMs(left), wake_fd_);
    } catch (const std::system_error& error) {
      Fail("WAIT_FAILED error: %d", error.code().value(), PortFailureWords(error.code().value()));
    }
    if (result == WaitResult::kWoken) Fail("GetOverlappedResult error: %d", kIncomplete);
    return result == WaitResult::kReady;
  };

  std::size_t got = read_more(0, "ReadFile error: %d");
  if (got == count || timeouts.ReadReturnsAtOnce()) return got;
  if (timeouts.ReadWaitsForFirstByte()) {
    if (got > 0 || !wait(timeouts.read_constant)) return got;
    return read_more(0, "GetOverlappedResult error: %d");
  }
  const std::uint64_t total = timeouts.ReadTotalMs(count);
  const std::uint32_t interval = timeouts.IntervalMs();
  const auto start = Clock::now();
  auto last_byte = start;
  while (got < count) {
    std::int64_t left = LeftOf(total, start);
    if (interval != 0 && got > 0) {
      const std::int64_t gap_left = LeftOf(interval, last_byte);
      left = left < 0 ? gap_left : std::min(left, gap_left);
    }
    if (left == 0 || (left < 0 && (total != 0 || (interval != 0 && got > 0)))) break;
    if (!wait(left)) break;
    const std::size_t n = read_more(got, "GetOverlappedResult error: %d");
    if (n > 0) {
      got += n;
      last_byte = Clock::now();
    }
  }
  return got;
}

void TSendThread::ReadExact(std::string& text, std::size_t count) {
  text.clear();
  do {
    const std::size_t want = std::min(count - text.size(), buffer_.size());
    const std::size_t n = ReadBlock(want, buffer_.data());
    text.append(reinterpret_cast<const char*>(buffer_.data()), n);
  } while (text.size() < count);
}

std::size_t TSendThread::ReadQueued(std::span<std::uint8_t> buffer) {
  std::size_t queued = 0;
  try {
    queued = comm_.Device().InputQueued();
  } catch (const std::system_error&) {
  }
  return ReadBlock(std::min(queued, buffer.size()), buffer.data());
}

std::string SecondsText(int ms) {
  char text[32];
  if (ms % 1000 == 0) {
    std::snprintf(text, sizeof text, "%d", ms / 1000);
  } else {
    std::snprintf(text, sizeof text, "%g", ms / 1000.0);
  }
  return text;
}

std::size_t TSendThread::ReadToEvtChar(std::span<std::uint8_t> buffer, int wait_ms, int limit_ms) {
  if (!comm_.IsOpen()) Fail("WaitCommEvent error: %d", EBADF);
  SerialDevice& device = comm_.Device();
  const std::uint32_t mask = comm_.EventMask();
  const std::uint8_t evt_char = comm_.DeviceSettings().evt_char;
  auto wait = [&](int timeout_ms) {
    if (mask & EV_RXFLAG) return device.WaitForByte(evt_char, timeout_ms, wake_fd_);
    if (mask & EV_RXCHAR) return device.WaitReadable(timeout_ms, wake_fd_);
    throw std::system_error(EINVAL, std::generic_category());  // nothing to wait for
  };

  WaitResult result{};
  try {
    result = wait(0);
  } catch (const std::system_error& error) {
    Fail("WaitCommEvent error: %d", error.code().value(), PortFailureWords(error.code().value()));
  }
  if (result == WaitResult::kReady) {
    StopCheck();
    return ReadQueued(buffer);
  }
  try {
    result = wait(wait_ms > 0 ? wait_ms : -1);
  } catch (const std::system_error& error) {
    Fail("WAIT_FAILED error: %d", error.code().value(), PortFailureWords(error.code().value()));
  }
  switch (result) {
    case WaitResult::kReady:
      return ReadQueued(buffer);
    case WaitResult::kWoken:
      Fail("GetOverlappedResult error: %d", kIncomplete);
    case WaitResult::kTimeout:
      break;
  }
  Fail("WaitForSingleObject error: %d", ETIMEDOUT,
       "The programmer did not answer within " + SecondsText(limit_ms > 0 ? limit_ms : wait_ms) + " s.");
}

bool TSendThread::ReadToEvtCharStr(std::string& text) {
  const std::size_t n = ReadToEvtChar(buffer_);
  text.assign(reinterpret_cast<const char*>(buffer_.data()), n);
  return n > 0;
}

void TSendThread::CheckCommErrors() {
  if (!comm_.IsOpen()) return;
  std::uint32_t flags = 0;
  try {
    flags = comm_.Device().TakeLineErrors();
  } catch (const std::system_error&) {
    return;
  }
  if (flags != 0) throw ESendThreadError(CommErrorsMessage(flags));
}

void TSendThread::SyncCall(const std::function<void()>& fn) {
  CallOnMainThread(fn);
}

}  // namespace zembrix
