// TComm, the serial port component: keeps the line settings, opens and closes the device named by
// DeviceName, applies changed settings to an open device at once, drives DTR, RTS and break, reads the
// modem input lines and, when EventsEnabled, watches line events on a thread of its own. Data transfers
// are the transport thread's (send_thread.h), on the device this component holds open.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "link/comm_timeouts.h"
#include "link/comm_types.h"
#include "link/serial_device.h"
#include "link/simulated_peer.h"
#include "link/trace_log.h"

namespace zembrix {

class TCustomComm;
class TCommEventThread;

// The silence that ends a block reply (the programmer's line is due within it), and the time-out of an
// operation whose front end sets none.
inline constexpr int kDefaultReplySilenceMs = 2000;
inline constexpr int kDefaultOperationTimeoutS = 20;
// The longest time-out the port dialog offers: a day.
inline constexpr int kMostOperationTimeoutS = 86400;
class SimulatedSerialDevice;

// The five characters of the control block; setting one applies it to the owner's open device at once.
class TCommEventChars {
 public:
  explicit TCommEventChars(TCustomComm& owner) : owner_(owner) {}
  TCommEventChars(const TCommEventChars&) = delete;
  TCommEventChars& operator=(const TCommEventChars&) = delete;

  std::uint8_t XonChar() const { return xon_; }
  std::uint8_t XoffChar() const { return xoff_; }
  std::uint8_t ErrorChar() const { return error_; }
  std::uint8_t EofChar() const { return eof_; }
  std::uint8_t EvtChar() const { return evt_; }
  void SetXonChar(std::uint8_t c);
  void SetXoffChar(std::uint8_t c);
  void SetErrorChar(std::uint8_t c);
  void SetEofChar(std::uint8_t c);
  void SetEvtChar(std::uint8_t c);
  // Copies the five characters of another set (and applies them once).
  void Assign(const TCommEventChars& other);

 private:
  void Changed();
  TCustomComm& owner_;
  std::uint8_t xon_ = 0x11, xoff_ = 0x13, error_ = 0, eof_ = 0, evt_ = 0;
};

using TNotifyEvent = std::function<void(TCustomComm& sender)>;
using TCommErrorEvent = std::function<void(TCustomComm& sender, int errors)>;
using TCommRxCharEvent = std::function<void(TCustomComm& sender, int count)>;

class TCustomComm {
 public:
  TCustomComm();
  virtual ~TCustomComm();
  TCustomComm(const TCustomComm&) = delete;
  TCustomComm& operator=(const TCustomComm&) = delete;

  // --- Settings. Unchanged values do nothing. DeviceName, ReadBufSize, WriteBufSize and MonitorEvents are
  // refused while open ("Port already assigned (open)"); the line settings are stored and applied at once.
  const std::string& DeviceName() const { return device_name_; }
  void SetDeviceName(const std::string& name);
  int ReadBufSize() const { return read_buf_size_; }
  void SetReadBufSize(int size);
  int WriteBufSize() const { return write_buf_size_; }
  void SetWriteBufSize(int size);
  TCommEventTypes MonitorEvents() const { return monitor_events_; }
  void SetMonitorEvents(TCommEventTypes events);
  TBaudrate BaudRate() const { return baud_rate_; }
  void SetBaudRate(TBaudrate rate);
  TParity Parity() const { return parity_; }
  void SetParity(TParity parity);
  TStopbits Stopbits() const { return stop_bits_; }
  void SetStopbits(TStopbits stop_bits);
  TDatabits Databits() const { return data_bits_; }
  void SetDatabits(TDatabits data_bits);
  TCommEventChars& EventChars() { return event_chars_; }
  const TCommEventChars& EventChars() const { return event_chars_; }
  void SetEventChars(const TCommEventChars& chars) { event_chars_.Assign(chars); }
  TCommOptions Options() const { return options_; }
  void SetOptions(TCommOptions options);
  TFlowControl FlowControl() const { return flow_control_; }
  void SetFlowControl(TFlowControl flow_control);
  // Takes effect at the next Open.
  bool EventsEnabled() const { return events_enabled_; }
  void SetEventsEnabled(bool enabled) { events_enabled_ = enabled; }

  // Line event handlers, called on the main thread (through the installed SyncCall) by the event thread.
  // Close waits for the event thread, so a front end whose SyncCall queues to the main thread must not
  // close the port from the main thread while a handler call may be pending (this system's port runs
  // with EventsEnabled false).
  TNotifyEvent OnBreak, OnCts, OnDsr, OnRing, OnRlsd, OnRxFlag, OnTxEmpty;
  TCommErrorEvent OnError;
  TCommRxCharEvent OnRxChar;

  // The far end for the port name "sim"; without one, opening "sim" fails like a missing device.
  void SetSimulatedPeer(std::shared_ptr<SimulatedPeer> peer) { simulated_peer_ = std::move(peer); }
  // Writes the port's traffic and line changes to `trace` from the next Open on (nullptr: none).
  void SetTrace(std::shared_ptr<TraceLog> trace) { trace_ = std::move(trace); }
  const std::shared_ptr<SimulatedPeer>& SimulatedPeerOf() const { return simulated_peer_; }

  // --- Operations
  void Open();
  void Close();
  bool IsOpen() const { return device_ != nullptr; }
  void CheckNotOpen() const;
  // Writes the settings into the open device; nothing while closed.
  void UpdateDCB();
  void SetDTR(bool state);
  void SetRTS(bool state);
  // Sets or clears the break state, then purges both queues.
  void SetBreak(bool state);
  // 1 CTS, 2 DSR, 3 RING, 4 RLSD; false when closed, when the query fails and for any other line.
  bool ModemLine(int line);

  // --- The open device, as the transport thread uses it (only valid while open).
  SerialDevice& Device();
  // The control block as last written to the device (what a fresh read of it gives).
  const LineSettings& DeviceSettings() const { return device_settings_; }
  // Writes a control block to the device; throws std::system_error when refused.
  void WriteDeviceSettings(const LineSettings& settings);
  // The port time-outs: Open sets "return at once"; the transport thread replaces them.
  const CommTimeouts& Timeouts() const { return timeouts_; }
  void SetCommTimeouts(const CommTimeouts& timeouts) { timeouts_ = timeouts; }
  // The limits of a block reply, in milliseconds (0: none): how long it may fall silent while a line is
  // due, and how long it may go on without bringing a data line (a board that sends noise, or never ends).
  // SetOperationTimeout sets both from the operation's time-out in seconds (0: wait for ever).
  int ReplySilenceMs() const { return reply_silence_ms_; }
  void SetReplySilenceMs(int ms) { reply_silence_ms_ = ms; }
  int ReplyTimeoutMs() const { return reply_timeout_ms_; }
  void SetReplyTimeoutMs(int ms) { reply_timeout_ms_ = ms; }
  void SetOperationTimeout(int seconds);
  // The operation's time-out as last set, in seconds (0: wait for ever, until the user aborts).
  int OperationTimeout() const { return operation_timeout_s_; }
  // The device events a wait for line events completes on (EV_* bits).
  std::uint32_t EventMask() const { return event_mask_; }
  void SetEventMask(std::uint32_t mask) { event_mask_ = mask; }
  // The simulated device while the port is open on "sim" (fault injection in tests), else nullptr.
  SimulatedSerialDevice* ActiveSimulatedDevice() const { return active_simulated_; }

  // Reads and clears the line errors and runs the handlers for the events in mask (main thread).
  void HandleEvents(std::uint32_t mask);

 protected:
  // Opens the device named by DeviceName: "Com1".."Com4" are /dev/ttyS0../dev/ttyS3, "sim" the simulated
  // line to the peer, anything else a device path used as it stands. Throws ECommError.
  virtual std::unique_ptr<SerialDevice> CreateHandle();

 private:
  friend class TCommEventChars;
  void OpenConfigured();

  std::string device_name_ = "Com2";
  int read_buf_size_ = 4096;
  int write_buf_size_ = 2048;
  TCommEventTypes monitor_events_ = kAllCommEvents;
  TBaudrate baud_rate_ = br9600;
  TParity parity_ = paNone;
  TStopbits stop_bits_ = sb10;
  TDatabits data_bits_ = da8;
  TCommEventChars event_chars_{*this};
  TCommOptions options_;
  TFlowControl flow_control_ = fcDefault;
  bool events_enabled_ = true;

  std::shared_ptr<SimulatedPeer> simulated_peer_;
  std::unique_ptr<SerialDevice> device_;
  std::shared_ptr<TraceLog> trace_;
  SimulatedSerialDevice* active_simulated_ = nullptr;
  LineSettings device_settings_;
  CommTimeouts timeouts_;
  int reply_silence_ms_ = kDefaultReplySilenceMs;
  int reply_timeout_ms_ = kDefaultOperationTimeoutS * 1000;
  int operation_timeout_s_ = kDefaultOperationTimeoutS;
  std::uint32_t event_mask_ = 0;
  std::unique_ptr<TCommEventThread> event_thread_;
};

class TComm : public TCustomComm {
 public:
  using TCustomComm::TCustomComm;
};

// Gives a port the main window's design settings: "Com1", flow control fcZembrix, events off, the rest
// the component's defaults.
void ApplyMainPortDesign(TCustomComm& port);

}  // namespace zembrix
