// A fake of libftdi1 at its link boundary, for tests and benchmarks without hardware: the same ftdi_*
// functions (linked into the executable, they take the place of the shared library's), with devices
// plugged in by the test. A device in synchronous bit-bang mode behaves as the chip does: each byte
// written is first answered with the pins as they are, then drives the output pins for one tick; the
// pins' far end is a PinTarget (a chip model behind an adapter). Faults: short writes and reads, failed
// transfers, a device unplugged in the middle of a transfer, refused access, a device in use.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zembrix::fake_ftdi {

// What is wired to D0..D7.
class PinTarget {
 public:
  virtual ~PinTarget() = default;
  // The pins as the chip drives them now (outputs: the bits set in `outputs`; the others float).
  virtual void Drive(std::uint8_t pins, std::uint8_t outputs) = 0;
  // The levels the target puts on the pins (only the chip's inputs are read from here).
  virtual std::uint8_t Levels() const = 0;
};

struct Faults {
  // Counted from 0 over the device's write transfers since it was plugged in; -1 never.
  int short_write_at = -1;  // only half of this write is taken (the rest must be written again)
  int short_read_at = -1;   // the read submitted with this write brings half of its samples
  int error_at = -1;        // this write fails (a USB error); the device stays
  int unplug_at = -1;       // the device goes away after half of this write
  bool no_access = false;   // opening is refused for lack of permission
  bool in_use = false;      // another program holds the device
};

struct Device {
  std::uint16_t vid = 0x0403, pid = 0x6001;
  std::string serial, description = "FT232R USB UART", manufacturer = "FTDI";
  std::shared_ptr<PinTarget> target;
  Faults faults;
};

struct Log {
  bool kernel_driver = true;  // the serial driver is bound (unbound while the device is open)
  int opens = 0, closes = 0;
  int baud = 0;
  std::vector<std::pair<std::uint8_t, std::uint8_t>> bitmodes;  // (direction, mode) as set
  std::uint64_t write_transfers = 0, bytes_written = 0;
  std::uint8_t pins = 0;       // the last byte written
  std::uint8_t direction = 0;  // the outputs now
  bool plugged = true;
};

// Removes every device (and its log).
void Reset();
// Plugs a device in; returns its number.
std::size_t Plug(Device device);
void Unplug(std::size_t device);
Log LogOf(std::size_t device);
void SetFaults(std::size_t device, const Faults& faults);

}  // namespace zembrix::fake_ftdi
