// A chip model on the pins of a fake FTDI device.
#include "chip_pins.h"

#include "link/serial_device.h"

namespace zembrix::fake_ftdi {

namespace {

std::uint8_t Bit(IcpLine line) {
  return line == IcpLine::kNone ? 0 : static_cast<std::uint8_t>(1u << static_cast<int>(line));
}

}  // namespace

ChipPins::ChipPins(std::shared_ptr<SimulatedPeer> chip, const IcpWiring& wiring, IcpProtocol protocol,
                   std::uint8_t inverted_lines)
    : chip_(std::move(chip)),
      wiring_(wiring),
      chip_wiring_(DefaultWiring(protocol)),
      inverted_(inverted_lines) {}

bool ChipPins::PinHigh(std::uint8_t pins, std::uint8_t outputs, IcpLine line) const {
  const std::uint8_t bit = Bit(line);
  // A pin the host does not drive rests at its line's off level (the adapter's pull).
  return (outputs & bit) != 0 ? (pins & bit) != 0 : (inverted_ & bit) != 0;
}

void ChipPins::Drive(std::uint8_t pins, std::uint8_t outputs) {
  ++states_;
  const std::uint8_t clock = Bit(wiring_.Of(IcpRole::kClock).line);
  const std::uint8_t data = Bit(wiring_.Of(IcpRole::kDataOut).line);
  const std::uint8_t driven = (pins & outputs) | (inverted_ & ~outputs);
  if (!first_ && ((driven ^ last_) & clock) != 0 && ((driven ^ last_) & data) != 0) ++together_;
  first_ = false;
  last_ = driven;
  // Pin level at the chip: the line's level (the pin undone by the cable's inversion), then the wiring's.
  bool on[kIcpLineCount] = {};
  for (IcpRole role : {IcpRole::kVpp, IcpRole::kClock, IcpRole::kDataOut}) {
    const PinWiring& pin = wiring_.Of(role);
    const bool line_on = PinHigh(pins, outputs, pin.line) != ((inverted_ & Bit(pin.line)) != 0);
    const bool level = line_on != pin.inverted;
    const PinWiring& chip_pin = chip_wiring_.Of(role);
    on[static_cast<int>(chip_pin.line)] = level != chip_pin.inverted;
  }
  const HostOutputLines lines{on[static_cast<int>(IcpLine::kDtr)], on[static_cast<int>(IcpLine::kRts)],
                              on[static_cast<int>(IcpLine::kTxd)]};
  if (lines != chip_lines_) {
    chip_lines_ = lines;
    chip_->OutputLinesChanged(lines);
  }
}

std::uint8_t ChipPins::Levels() const {
  // The chip's data pin is CTS on its own wiring; every other pin reads high.
  const bool level = ((chip_->ModemStatus() & kModemCts) != 0) != chip_wiring_.Of(IcpRole::kDataIn).inverted;
  const PinWiring& pin = wiring_.Of(IcpRole::kDataIn);
  const std::uint8_t bit = Bit(pin.line);
  const bool line_on = level != pin.inverted;
  const bool high = line_on != ((inverted_ & bit) != 0);
  return static_cast<std::uint8_t>(high ? 0xFF : 0xFF & ~bit);
}

}  // namespace zembrix::fake_ftdi
