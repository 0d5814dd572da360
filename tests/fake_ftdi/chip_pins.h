// A chip model on the pins of a fake FTDI device, through an adapter wired as a wiring table says: each
// pin state the host drives becomes the pin levels the chip sees (on the serial lines its model listens
// to), and the chip's data pin comes back on the data-in pin. It also watches the host: a pin state that
// changes the clock together with the data out pin is counted, since the chip could take either.
#pragma once

#include <atomic>
#include <memory>

#include "adapters/adapter_settings.h"
#include "fake_ftdi.h"
#include "link/simulated_peer.h"

namespace zembrix::fake_ftdi {

class ChipPins : public PinTarget {
 public:
  ChipPins(std::shared_ptr<SimulatedPeer> chip, const IcpWiring& wiring, IcpProtocol protocol,
           std::uint8_t inverted_lines);

  void Drive(std::uint8_t pins, std::uint8_t outputs) override;
  std::uint8_t Levels() const override;

  // Pin states that changed the clock and the data out pin at once.
  std::uint64_t ClockAndDataTogether() const { return together_; }
  std::uint64_t States() const { return states_; }

 private:
  bool PinHigh(std::uint8_t pins, std::uint8_t outputs, IcpLine line) const;

  std::shared_ptr<SimulatedPeer> chip_;
  IcpWiring wiring_;
  IcpWiring chip_wiring_;
  std::uint8_t inverted_;
  std::uint8_t last_ = 0;
  bool first_ = true;
  HostOutputLines chip_lines_{};
  std::atomic<std::uint64_t> together_{0}, states_{0};
};

}  // namespace zembrix::fake_ftdi
