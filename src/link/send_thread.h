// TSendThread, the transport thread: runs one routine (OnRun, then OnDone whatever happened) on a
// std::thread and offers it the timed transfers on the open port of a TComm. A stop request (Terminate)
// and the wake event end pending waits; whatever escapes the routine is reported as "Thread exception".
// The thread keeps itself alive while it runs: hold it in a std::shared_ptr (Create) and let it go.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>

namespace zembrix {

class TCustomComm;

inline constexpr std::size_t kTransferBufferSize = 1024;
// How long ReadToEvtChar waits for the event character unless told otherwise.
inline constexpr int kEventCharWaitMs = 2000;

// Milliseconds as the messages give seconds: "2", "0.5", "30".
std::string SecondsText(int ms);

// The eleven line-error sentences, in the order they are listed, each followed by LF CR.
std::string CommErrorsText(std::uint32_t flags);
// "Error: %x\n\r%s" with the flag word in upper-case hex and the sentences.
std::string CommErrorsMessage(std::uint32_t flags);

class TSendThread : public std::enable_shared_from_this<TSendThread> {
  struct CreateKey {};

 public:
  // A suspended thread starts at Resume; otherwise it starts at once (with no routine set yet).
  static std::shared_ptr<TSendThread> Create(bool create_suspended, TCustomComm& comm);
  TSendThread(CreateKey, TCustomComm& comm);
  ~TSendThread();
  TSendThread(const TSendThread&) = delete;
  TSendThread& operator=(const TSendThread&) = delete;

  // Set before Resume. OnDone runs on this thread after OnRun, also when OnRun raised.
  std::function<void()> OnRun;
  std::function<void()> OnDone;
  // Replaces the installed "Thread exception" reporter for this thread (the CLI keeps the text instead).
  std::function<void(const std::string& text)> OnException;

  void Resume();

  // --- From any thread: the stop request and the wake event (which stays set once set).
  void Terminate() { terminated_.store(true); }
  bool Terminated() const { return terminated_.load(); }
  void SetWakeEvent();
  // True once the body has ended (after the report, if any).
  bool Finished() const;
  // Waits for the end of the body; false when timeout_ms passed first (negative: no limit).
  bool WaitFor(int timeout_ms = -1) const;
  // The text of the exception that escaped the routine, once Finished.
  std::optional<std::string> EscapedMessage() const;

  // --- On this thread, from within OnRun.
  void Purge();
  void SetTimeouts(int read_interval, int read_multiplier, int read_constant, int write_multiplier,
                   int write_constant, int factor);
  void SetEventChar(char c);
  bool WriteStr(std::string_view text);
  std::size_t WriteBlock(std::size_t count, const std::uint8_t* bytes);
  std::size_t ReadBlock(std::size_t count, std::uint8_t* buffer);
  void ReadExact(std::string& text, std::size_t count);
  // Waits up to wait_ms (0: without a limit) for the event character, then reads the bytes queued (at
  // most buffer.size()). The time-out's text names limit_ms (the whole silence limit when the caller has
  // already waited part of it), or wait_ms when it is 0.
  std::size_t ReadToEvtChar(std::span<std::uint8_t> buffer, int wait_ms = kEventCharWaitMs, int limit_ms = 0);
  bool ReadToEvtCharStr(std::string& text);
  void CheckCommErrors();
  // Runs fn on the main thread and waits; its exception is raised again here.
  void SyncCall(const std::function<void()>& fn);

  TCustomComm& Comm() { return comm_; }

 private:
  void Start();
  void Body();
  void StopCheck();
  std::size_t WriteTransfer(std::size_t count, const std::uint8_t* bytes);
  std::size_t ReadTransfer(std::size_t count, std::uint8_t* buffer);
  std::size_t ReadQueued(std::span<std::uint8_t> buffer);

  TCustomComm& comm_;
  std::array<std::uint8_t, kTransferBufferSize> buffer_{};
  int wake_fd_ = -1;
  std::atomic<bool> terminated_{false};
  std::atomic<bool> started_{false};

  mutable std::mutex finish_mutex_;
  mutable std::condition_variable finish_cv_;
  bool finished_ = false;
  std::optional<std::string> escaped_message_;
};

}  // namespace zembrix
