// TCommEventThread: watches an open port's line events for a component with EventsEnabled. It samples the
// device every few milliseconds (input arrivals, event character, modem lines, line errors), and for the
// events in its mask calls OnSignal on the main thread through the installed SyncCall.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

namespace zembrix {

class SerialDevice;

class TCommEventThread {
 public:
  using SignalHandler = std::function<void(std::uint32_t mask)>;
  // Starts watching device for the events in mask (EV_* bits); evt_char is the event character.
  TCommEventThread(SerialDevice& device, std::uint32_t mask, std::uint8_t evt_char, SignalHandler on_signal);
  // Stops and waits until the thread no longer touches the device.
  ~TCommEventThread();
  TCommEventThread(const TCommEventThread&) = delete;
  TCommEventThread& operator=(const TCommEventThread&) = delete;

  void Stop();

 private:
  void Run();
  SerialDevice& device_;
  std::uint32_t mask_;
  std::uint8_t evt_char_;
  SignalHandler on_signal_;
  std::uint32_t initial_modem_ = 0;
  int wake_fd_ = -1;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace zembrix
