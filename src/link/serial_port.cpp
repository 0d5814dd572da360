// The serial port component: settings with their setter rules, open and close, the control block and the
// modem lines.
#include "link/serial_port.h"
#include "link/traced_device.h"

#include <cerrno>
#include <limits>
#include <system_error>

#include "link/comm_errors.h"
#include "link/comm_event_thread.h"
#include "link/dcb_flags.h"
#include "link/main_thread_calls.h"
#include "link/port_names.h"
#include "link/posix_serial_device.h"
#include "link/simulated_serial_device.h"

namespace zembrix {

// --- TCommEventChars

void TCommEventChars::SetXonChar(std::uint8_t c) {
  if (c == xon_) return;
  xon_ = c;
  Changed();
}
void TCommEventChars::SetXoffChar(std::uint8_t c) {
  if (c == xoff_) return;
  xoff_ = c;
  Changed();
}
void TCommEventChars::SetErrorChar(std::uint8_t c) {
  if (c == error_) return;
  error_ = c;
  Changed();
}
void TCommEventChars::SetEofChar(std::uint8_t c) {
  if (c == eof_) return;
  eof_ = c;
  Changed();
}
void TCommEventChars::SetEvtChar(std::uint8_t c) {
  if (c == evt_) return;
  evt_ = c;
  Changed();
}
void TCommEventChars::Assign(const TCommEventChars& other) {
  if (&other == this) return;
  xon_ = other.xon_;
  xoff_ = other.xoff_;
  error_ = other.error_;
  eof_ = other.eof_;
  evt_ = other.evt_;
  Changed();
}
void TCommEventChars::Changed() {
  owner_.UpdateDCB();
}

// --- TCustomComm

TCustomComm::TCustomComm() = default;

TCustomComm::~TCustomComm() {
  Close();
}

void TCustomComm::CheckNotOpen() const {
  if (IsOpen()) throw ECommError(kPortAlreadyAssigned, -1);
}

void TCustomComm::SetOperationTimeout(int seconds) {
  const int ms = seconds > 0 && seconds <= std::numeric_limits<int>::max() / 1000 ? seconds * 1000 : 0;
  reply_silence_ms_ = ms;
  reply_timeout_ms_ = ms;
  operation_timeout_s_ = ms / 1000;
}

void TCustomComm::SetDeviceName(const std::string& name) {
  if (name == device_name_) return;
  CheckNotOpen();
  device_name_ = name;
}

void TCustomComm::SetReadBufSize(int size) {
  if (size == read_buf_size_) return;
  CheckNotOpen();
  read_buf_size_ = size;
}

void TCustomComm::SetWriteBufSize(int size) {
  if (size == write_buf_size_) return;
  CheckNotOpen();
  write_buf_size_ = size;
}

void TCustomComm::SetMonitorEvents(TCommEventTypes events) {
  if (events == monitor_events_) return;
  CheckNotOpen();
  monitor_events_ = events;
}

void TCustomComm::SetBaudRate(TBaudrate rate) {
  if (rate == baud_rate_) return;
  baud_rate_ = rate;
  UpdateDCB();
}

void TCustomComm::SetParity(TParity parity) {
  if (parity == parity_) return;
  parity_ = parity;
  UpdateDCB();
}

void TCustomComm::SetStopbits(TStopbits stop_bits) {
  if (stop_bits == stop_bits_) return;
  stop_bits_ = stop_bits;
  UpdateDCB();
}

void TCustomComm::SetDatabits(TDatabits data_bits) {
  if (data_bits == data_bits_) return;
  data_bits_ = data_bits;
  UpdateDCB();
}

void TCustomComm::SetOptions(TCommOptions options) {
  if (options == options_) return;
  options_ = options;
  UpdateDCB();
}

void TCustomComm::SetFlowControl(TFlowControl flow_control) {
  if (flow_control == flow_control_) return;
  flow_control_ = flow_control;
  UpdateDCB();
}

std::unique_ptr<SerialDevice> TCustomComm::CreateHandle() {
  if (IsSimulatedPort(device_name_)) {
    if (!simulated_peer_) throw ECommError(kErrorAccessingDevice, ENODEV);
    auto device = std::make_unique<SimulatedSerialDevice>(simulated_peer_);
    active_simulated_ = device.get();
    return device;
  }
  const std::string path = PortDevicePath(device_name_);
  try {
    return PosixSerialDevice::Open(path);
  } catch (const PosixSerialDevice::NotATerminal&) {
    throw ECommError(kInvalidDeviceHandle, -1, PortOpenWords(path, -1));
  } catch (const std::system_error& error) {
    const int code = error.code().value();
    throw ECommError(kErrorAccessingDevice, code, PortOpenWords(path, code));
  }
}

void TCustomComm::Open() {
  CheckNotOpen();
  device_ = MakeTracedDevice(CreateHandle(), trace_);
  try {
    OpenConfigured();
  } catch (...) {
    // A port that failed to open is left closed, so that the next Open tries again instead of being
    // refused as already open.
    Close();
    throw;
  }
}

void TCustomComm::OpenConfigured() {
  device_settings_ = device_->ReadSettings();
  if (events_enabled_) {
    event_thread_ = std::make_unique<TCommEventThread>(
        *device_, EventMaskOf(monitor_events_), event_chars_.EvtChar(),
        [this](std::uint32_t mask) { CallOnMainThread([this, mask] { HandleEvents(mask); }); });
  }
  // Reads return at once with whatever is queued until a transport thread sets its own limits.
  timeouts_ = CommTimeouts{};
  event_mask_ = events_enabled_ ? EventMaskOf(monitor_events_) : 0;
  UpdateDCB();
  // The driver's queue sizes are its own on this platform; the sizes only set the XON/XOFF limits.
}

void TCustomComm::Close() {
  if (!IsOpen()) return;
  if (event_thread_) {
    event_thread_->Stop();
    event_thread_.reset();  // joins: the thread no longer touches the device
  }
  device_.reset();
  active_simulated_ = nullptr;
}

void TCustomComm::UpdateDCB() {
  if (!IsOpen()) return;
  LineSettings settings = device_settings_;
  settings.baud_rate = BaudRateValue(baud_rate_);
  settings.parity = ParityCode(parity_);
  settings.stop_bits = StopBitsCode(stop_bits_);
  settings.data_bits = DataBitsValue(data_bits_);
  settings.xon_char = event_chars_.XonChar();
  settings.xoff_char = event_chars_.XoffChar();
  settings.error_char = event_chars_.ErrorChar();
  settings.eof_char = event_chars_.EofChar();
  settings.evt_char = event_chars_.EvtChar();
  settings.xon_lim = settings.xoff_lim = XonXoffLimit(read_buf_size_);
  settings.flags = ComputeFlagsWord(settings.flags, flow_control_, options_);
  try {
    WriteDeviceSettings(settings);
  } catch (const std::system_error& error) {
    throw ECommError(kErrorUpdatingDcb, error.code().value());
  }
}

SerialDevice& TCustomComm::Device() {
  if (!device_) throw ECommError(kPortNotOpen, -1);
  return *device_;
}

void TCustomComm::WriteDeviceSettings(const LineSettings& settings) {
  Device().Configure(settings);
  device_settings_ = settings;
}

namespace {

template <typename Action>
void EscapeFunction(SerialDevice* device, Action action) {
  if (device == nullptr) throw ECommError(kPortNotOpen, -1);
  try {
    action(*device);
  } catch (const std::system_error& error) {
    throw ECommError(kEscapeFunctionFailure, error.code().value(), PortFailureWords(error.code().value()));
  }
}

}  // namespace

void TCustomComm::SetDTR(bool state) {
  EscapeFunction(device_.get(), [state](SerialDevice& d) { d.SetDtr(state); });
}

void TCustomComm::SetRTS(bool state) {
  EscapeFunction(device_.get(), [state](SerialDevice& d) { d.SetRts(state); });
}

void TCustomComm::SetBreak(bool state) {
  EscapeFunction(device_.get(), [state](SerialDevice& d) { d.SetBreak(state); });
  try {
    device_->Purge();
  } catch (const std::system_error&) {
    // The purge's result is not a failure of the break.
  }
}

bool TCustomComm::ModemLine(int line) {
  static constexpr std::uint32_t kLineBits[] = {kModemCts, kModemDsr, kModemRing, kModemRlsd};
  if (!IsOpen() || line < 1 || line > 4) return false;
  try {
    return (device_->ModemStatus() & kLineBits[line - 1]) != 0;
  } catch (const std::system_error&) {
    return false;
  }
}

void TCustomComm::HandleEvents(std::uint32_t mask) {
  if (!IsOpen()) return;
  std::uint32_t errors = 0;
  std::size_t queued = 0;
  try {
    errors = device_->TakeLineErrors();
    queued = device_->InputQueued();
  } catch (const std::system_error&) {
  }
  if ((mask & EV_BREAK) && OnBreak) OnBreak(*this);
  if ((mask & EV_CTS) && OnCts) OnCts(*this);
  if ((mask & EV_DSR) && OnDsr) OnDsr(*this);
  if ((mask & EV_ERR) && OnError) OnError(*this, static_cast<int>(errors));
  if ((mask & EV_RING) && OnRing) OnRing(*this);
  if ((mask & EV_RLSD) && OnRlsd) OnRlsd(*this);
  if ((mask & EV_RXCHAR) && OnRxChar && queued > 0) OnRxChar(*this, static_cast<int>(queued));
  if ((mask & EV_RXFLAG) && OnRxFlag) OnRxFlag(*this);
  if ((mask & EV_TXEMPTY) && OnTxEmpty) OnTxEmpty(*this);
}

void ApplyMainPortDesign(TCustomComm& port) {
  port.SetDeviceName("Com1");
  port.SetMonitorEvents(kAllCommEvents);
  port.SetOptions({});
  port.SetFlowControl(fcZembrix);
  port.SetEventsEnabled(false);
}

}  // namespace zembrix
