// The adapter on an FTDI chip (FT232R, FT2232, FT232H, the FTDI USB-RS232 cables) in synchronous bit-bang
// mode, through libftdi1. The wiring's lines sit on the chip's data pins (TXD D0, RXD D1, RTS D2, CTS D3,
// DTR D4, DSR D5, DCD D6, RI D7). Every byte written sets the eight pins for one tick of the bit clock,
// and the chip sends back the pins as they were just before each byte took effect, so a whole batch of
// bit sequences goes out as one stream of pin states and its inputs are picked from the samples.
//
// No sample changes the clock together with a data pin (data is set while the clock is low for the AVR,
// while it is high for the PIC), a PIC's clock stays high for its hold, and pin levels follow the inversion
// mask: the idle state (every line off) is the mask itself, so an inverted clock rests high. The device is
// opened with every pin an input, the idle byte latched, and only then are the outputs turned on; it is
// left the same way. libftdi detaches the kernel's serial driver when the device is opened and attaches
// it again when it is closed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "adapters/adapter_settings.h"
#include "adapters/ftdi_port_name.h"
#include "adapters/icp_adapter.h"

struct ftdi_context;

namespace zembrix {

class FtdiAdapter : public IcpAdapter {
 public:
  FtdiAdapter(const std::string& port, const FtdiPortName& name, const IcpWiring& wiring,
              const FtdiSettings& settings);
  ~FtdiAdapter() override;
  FtdiAdapter(const FtdiAdapter&) = delete;
  FtdiAdapter& operator=(const FtdiAdapter&) = delete;

  // Opens and claims the device (a no-op while open); throws ECommError naming the cause.
  void Open() override;
  void Forget() override {}
  void Set(IcpRole role, bool level) override;
  bool DataIn() override;
  void Clock(std::span<const BitSequence> sequences, std::span<std::uint32_t> answers) override;
  // Leaves the pins idle and gives the device back (also done by the destructor).
  void Close();

  // Bytes one USB transfer carries at most.
  static constexpr std::size_t kTransferBytes = 4096;
  // The pin-state stream a batch makes (for tests and measurements); samples says which state's sample
  // each read bit is taken from.
  struct Stream {
    std::vector<std::uint8_t> states;
    std::vector<std::size_t> samples;
  };
  Stream StreamOf(std::span<const BitSequence> sequences) const;

 private:
  std::uint8_t PinBit(IcpRole role) const;
  void SetPin(std::uint8_t& state, IcpRole role, bool level) const;
  bool DataLevel(std::uint8_t sample) const;
  std::vector<std::uint8_t> Exchange(const std::vector<std::uint8_t>& states);
  void TransferChunk(const std::uint8_t* out, std::uint8_t* in, int size);
  // Closes the device (the next call opens it afresh, once it is plugged in again) and throws ECommError.
  [[noreturn]] void Fail(const char* what, int code);
  [[noreturn]] void GiveUp(const std::string& text, int code);

  std::string port_;
  FtdiPortName name_;
  IcpWiring wiring_;
  FtdiSettings settings_;
  ftdi_context* context_ = nullptr;
  std::uint8_t state_;      // the pins as last written
  std::uint8_t direction_;  // output pins
};

}  // namespace zembrix
