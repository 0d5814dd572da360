// FTDI synchronous bit-bang through libftdi1.
#include "adapters/ftdi_adapter.h"

#include <ftdi.h>

#include <algorithm>
#include <cmath>

#include "adapters/ftdi_devices.h"
#include "link/comm_errors.h"
#include "text/translate.h"

namespace zembrix {

namespace {

// libftdi's codes for a device that is not there, cannot be claimed, or may not be opened.
constexpr int kNotFound = -3;
constexpr int kCannotClaim = -5;
constexpr int kNoPermission = -8;
// Reads that bring nothing before the samples a transfer owes are taken as lost.
constexpr int kEmptyReadsAllowed = 100;

constexpr const char* kSetUpFailed = TrMark("Cannot set up the FTDI device %s: %s");
constexpr const char* kSendFailed =
    TrMark("The FTDI device %s failed while sending pin states (was it unplugged?): %s");
constexpr const char* kReturnFailed =
    TrMark("The FTDI device %s failed while returning pin samples (was it unplugged?): %s");

std::string ErrorText(ftdi_context* context) {
  const char* text = context != nullptr ? ftdi_get_error_string(context) : nullptr;
  return text != nullptr ? text : "";
}

}  // namespace

FtdiAdapter::FtdiAdapter(const std::string& port, const FtdiPortName& name, const IcpWiring& wiring,
                         const FtdiSettings& settings)
    : port_(port), name_(name), wiring_(wiring), settings_(settings), state_(settings.inverted_lines) {
  direction_ = 0;
  for (IcpRole role : {IcpRole::kVpp, IcpRole::kClock, IcpRole::kDataOut, IcpRole::kPower})
    direction_ |= PinBit(role);
}

FtdiAdapter::~FtdiAdapter() {
  Close();
}

std::uint8_t FtdiAdapter::PinBit(IcpRole role) const {
  const IcpLine line = wiring_.Of(role).line;
  return line == IcpLine::kNone ? 0 : static_cast<std::uint8_t>(1u << static_cast<int>(line));
}

void FtdiAdapter::SetPin(std::uint8_t& state, IcpRole role, bool level) const {
  const std::uint8_t bit = PinBit(role);
  if (bit == 0) return;
  // The line is on for a high pin unless the wiring inverts it; the cable may invert the line once more.
  const bool on = level != wiring_.Of(role).inverted;
  const bool high = on != ((settings_.inverted_lines & bit) != 0);
  state = static_cast<std::uint8_t>(high ? state | bit : state & ~bit);
}

bool FtdiAdapter::DataLevel(std::uint8_t sample) const {
  const std::uint8_t bit = PinBit(IcpRole::kDataIn);
  if (bit == 0) return false;
  const bool on = ((sample & bit) != 0) != ((settings_.inverted_lines & bit) != 0);
  return on != wiring_.Of(IcpRole::kDataIn).inverted;
}

void FtdiAdapter::Fail(const char* what, int code) {
  GiveUp(TrFormat(what, {port_, ErrorText(context_)}), code);
}

void FtdiAdapter::GiveUp(const std::string& text, int code) {
  // A device that failed is given up: the next call opens it afresh (after it was plugged in again).
  if (context_ != nullptr) {
    ftdi_usb_close(context_);
    ftdi_free(context_);
    context_ = nullptr;
  }
  throw ECommError(text, code);
}

void FtdiAdapter::Open() {
  if (context_ != nullptr) return;
  context_ = ftdi_new();
  if (context_ == nullptr) throw ECommError(kErrorAccessingDevice, -1);
  context_->module_detach_mode = AUTO_DETACH_REATACH_SIO_MODULE;
  const char* serial = name_.serial.empty() ? nullptr : name_.serial.c_str();
  int rc = kNotFound;
  if (name_.vid != 0) {
    rc = ftdi_usb_open_desc_index(context_, name_.vid, name_.pid, nullptr, serial, name_.index);
  } else {
    for (std::uint16_t pid : kFtdiBitBangProducts) {
      rc = ftdi_usb_open_desc_index(context_, kFtdiVendor, pid, nullptr, serial, 0);
      if (rc != kNotFound) break;
    }
  }
  if (rc < 0) {
    const std::string cause = ErrorText(context_);
    ftdi_free(context_);
    context_ = nullptr;
    if (rc == kNotFound)
      throw ECommError(
          TrFormat("No FTDI device %s is connected (\"zembrix-cli ports\" lists the FTDI devices found)",
                   {port_}),
          rc);
    if (rc == kNoPermission)
      throw ECommError(TrFormat("Access to the FTDI device %s was refused", {port_}), rc,
                       TrFormat("Install the udev rule %s in /etc/udev/rules.d, run \"sudo udevadm control "
                                "--reload-rules\" and plug the device in again.",
                                {FtdiUdevRulePath()}));
    if (rc == kCannotClaim)
      throw ECommError(TrFormat("The FTDI device %s is in use by another program (%s)", {port_, cause}), rc);
    throw ECommError(TrFormat("Cannot open the FTDI device %s: %s", {port_, cause}), rc);
  }
  // The baud rate is set before bit-bang mode, where libftdi would scale it: the chip then clocks sixteen
  // pin states per baud-rate tick.
  const int baud = std::max(
      1, std::clamp(settings_.bit_clock_hz, FtdiSettings::kMinBitClockHz, FtdiSettings::kMaxBitClockHz) / 16);
  if ((rc = ftdi_set_latency_timer(context_, 1)) < 0) Fail(kSetUpFailed, rc);
  if ((rc = ftdi_set_baudrate(context_, baud)) < 0) Fail(kSetUpFailed, rc);
  // Every pin an input while the idle byte is latched, so that the outputs come up idle.
  if ((rc = ftdi_set_bitmode(context_, 0x00, BITMODE_SYNCBB)) < 0) Fail(kSetUpFailed, rc);
  if ((rc = ftdi_tcioflush(context_)) < 0) Fail(kSetUpFailed, rc);
  state_ = settings_.inverted_lines;
  Exchange({state_});
  if ((rc = ftdi_set_bitmode(context_, direction_, BITMODE_SYNCBB)) < 0) Fail(kSetUpFailed, rc);
}

void FtdiAdapter::Close() {
  if (context_ == nullptr) return;
  try {
    // Every line off (the mask's levels), then every pin an input again before the chip's UART returns.
    state_ = settings_.inverted_lines;
    Exchange({state_});
  } catch (const std::exception&) {
    // A device that is gone needs no idle pins.
  }
  if (context_ != nullptr) {
    ftdi_set_bitmode(context_, 0x00, BITMODE_SYNCBB);
    ftdi_set_bitmode(context_, 0x00, BITMODE_RESET);
    ftdi_usb_close(context_);
    ftdi_free(context_);
    context_ = nullptr;
  }
}

void FtdiAdapter::Set(IcpRole role, bool level) {
  std::uint8_t next = state_;
  SetPin(next, role, level);
  if (next == state_) {
    ++counts_.skipped;
    return;
  }
  Exchange({next});
  state_ = next;
}

bool FtdiAdapter::DataIn() {
  ++counts_.cts;
  return DataLevel(Exchange({state_}).front());
}

FtdiAdapter::Stream FtdiAdapter::StreamOf(std::span<const BitSequence> sequences) const {
  Stream stream;
  std::uint8_t state = state_;
  auto push = [&](std::uint8_t next) {
    state = next;
    stream.states.push_back(state);
  };
  auto with = [&](IcpRole role, bool level) {
    std::uint8_t next = state;
    SetPin(next, role, level);
    return next;
  };
  const double rate =
      std::clamp(settings_.bit_clock_hz, FtdiSettings::kMinBitClockHz, FtdiSettings::kMaxBitClockHz);
  for (const BitSequence& s : sequences) {
    if (s.clocking == BitClocking::kAvrSerial) {
      for (int bit = s.count - 1; bit >= 0; --bit) {
        const std::uint32_t mask = 1u << bit;
        // The data moves while the clock is low, in a state of its own.
        if (const std::uint8_t data = with(IcpRole::kDataOut, (s.out & mask) != 0); data != state) push(data);
        // The rising edge's sample is the pins just before it: the input the chip set after the last fall.
        if ((s.read & mask) != 0) stream.samples.push_back(stream.states.size());
        push(with(IcpRole::kClock, true));
        push(with(IcpRole::kClock, false));
      }
      continue;
    }
    const auto high_states =
        std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(s.hold_us * rate / 1e6)));
    if (s.read != 0) {
      // The chip drives the shared data line: release it (high) before the first clock.
      if (const std::uint8_t released = with(IcpRole::kDataOut, true); released != state) push(released);
    }
    for (int bit = 0; bit < s.count; ++bit) {
      const std::uint32_t mask = 1u << bit;
      push(with(IcpRole::kClock, true));
      std::size_t high = 1;
      if ((s.read & mask) == 0) {
        if (const std::uint8_t data = with(IcpRole::kDataOut, (s.out & mask) != 0); data != state) {
          push(data);
          ++high;
        }
      }
      for (; high < high_states; ++high) push(state);
      // The falling edge's sample is the end of the high phase.
      if ((s.read & mask) != 0) stream.samples.push_back(stream.states.size());
      push(with(IcpRole::kClock, false));
    }
  }
  return stream;
}

void FtdiAdapter::Clock(std::span<const BitSequence> sequences, std::span<std::uint32_t> answers) {
  const Stream stream = StreamOf(sequences);
  if (stream.states.empty()) return;
  const std::vector<std::uint8_t> samples = Exchange(stream.states);
  state_ = stream.states.back();
  // The samples come in the order of the read bits: sequence by sequence, in clocking order.
  std::size_t next = 0;
  for (std::size_t i = 0; i < sequences.size(); ++i) {
    const BitSequence& s = sequences[i];
    std::uint32_t in = 0;
    for (int n = 0; n < s.count; ++n) {
      const int bit = s.clocking == BitClocking::kAvrSerial ? s.count - 1 - n : n;
      const std::uint32_t mask = 1u << bit;
      if ((s.read & mask) == 0) continue;
      if (DataLevel(samples[stream.samples[next++]])) in |= mask;
    }
    if (i < answers.size()) answers[i] = in;
  }
}

std::vector<std::uint8_t> FtdiAdapter::Exchange(const std::vector<std::uint8_t>& states) {
  Open();
  std::vector<std::uint8_t> samples(states.size());
  for (std::size_t at = 0; at < states.size(); at += kTransferBytes) {
    const auto size = static_cast<int>(std::min(kTransferBytes, states.size() - at));
    TransferChunk(states.data() + at, samples.data() + at, size);
  }
  return samples;
}

void FtdiAdapter::TransferChunk(const std::uint8_t* out, std::uint8_t* in, int size) {
  // The read is submitted with the write: in synchronous mode the chip clocks no further pin state than
  // it has room to sample, so a write larger than its buffer only completes while the samples are read.
  ftdi_transfer_control* read = ftdi_read_data_submit(context_, in, size);
  ftdi_transfer_control* write =
      read != nullptr ? ftdi_write_data_submit(context_, const_cast<std::uint8_t*>(out), size) : nullptr;
  const int written = write != nullptr ? ftdi_transfer_data_done(write) : -1;
  int got = read != nullptr ? ftdi_transfer_data_done(read) : -1;
  ++counts_.transfers;
  counts_.bytes_out += static_cast<std::uint64_t>(size);
  if (written < 0) Fail(kSendFailed, written);
  if (got < 0) Fail(kReturnFailed, got);
  for (int done = written; done < size;) {
    const int more = ftdi_write_data(context_, out + done, size - done);
    ++counts_.transfers;
    if (more <= 0) Fail(kSendFailed, more);
    done += more;
  }
  for (int empty = 0; got < size;) {
    const int more = ftdi_read_data(context_, in + got, size - got);
    if (more < 0) Fail(kReturnFailed, more);
    if (more == 0 && ++empty > kEmptyReadsAllowed)
      GiveUp(TrFormat("The FTDI device %s returned %s of %s pin samples",
                      {port_, std::to_string(got), std::to_string(size)}),
             0);
    got += more;
  }
}

}  // namespace zembrix
