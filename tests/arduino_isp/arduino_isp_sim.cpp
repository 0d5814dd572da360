// An Arduino Uno running the ArduinoISP sketch, simulated by simavr, with one of our in-circuit AVR chip
// models as its target. The Uno's USART is a pseudo-terminal (a symbolic link at --link names its slave),
// the target hangs on the Uno's SPI pins (11 MOSI, 12 MISO, 13 SCK) and on pin 10 as its RESET, as the
// sketch's wiring wants it. Opening the port resets the Uno as the DTR line of a real one does.
//
//   arduino-isp-sim --link PATH [--target ATmega328P] [--state FILE] [--no-target] [--firmware ELF]
//                   [--count FILE] [--no-reset-on-open]
//
// --firmware defaults to the ArduinoISP sketch of this build; another firmware makes the board that runs
// something else. --count appends "to-board N from-board M" to FILE each time a host closes the port: the
// bytes that went each way while it had the port open. --no-reset-on-open is the board with a capacitor
// on its RESET pin, as the ArduinoISP instructions suggest for hosts that do not wait for the board's
// start: the sketch keeps running when a host opens the port.
// Prints "ready PATH" once the port can be opened and runs until SIGINT or SIGTERM (the target's memories
// are then saved to --state). Simulated time never runs ahead of the wall clock: the chip models time
// their write cycles by the wall clock, and the sketch's waits must be at least as long for them.
extern "C" {
#include <simavr/avr_ioport.h>
#include <simavr/avr_spi.h>
#include <simavr/avr_uart.h>
#include <simavr/sim_avr.h>
#include <simavr/sim_elf.h>
#include <simavr/sim_irq.h>
}

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "link/serial_device.h"
#include "sim/chips/avr_page_parts.h"
#include "sim/chips/in_circuit_factory.h"
#include "sim/server/pty_link.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) {
  g_stop = 1;
}

constexpr int kResetPin = 2;  // PB2, the Uno's pin 10

struct Options {
  std::string firmware = ZEMBRIX_ARDUINO_ISP_ELF, link, target = "ATmega328P", state, count;
  bool no_target = false;
  bool reset_on_open = true;
};

// The target as the sketch sees it: pins driven by the Uno, the chip model's MISO read back.
class Target {
 public:
  explicit Target(std::shared_ptr<zembrix::InCircuitChip> chip) : chip_(std::move(chip)) { Apply(); }

  // One SPI byte, mode 0, most significant bit first: the chip takes MOSI on the rising edge and
  // changes MISO after the falling one, so MISO is read before each rising edge.
  std::uint8_t Exchange(std::uint8_t out) {
    if (!chip_) return 0xFF;  // nothing on MISO: the line floats high
    unsigned in = 0;
    for (int bit = 7; bit >= 0; --bit) {
      lines_.dtr = ((out >> bit) & 1) != 0;
      Apply();
      in = in << 1 | ((chip_->ModemStatus() & zembrix::kModemCts) ? 1u : 0u);
      lines_.rts = true;
      Apply();
      lines_.rts = false;
      Apply();
    }
    return static_cast<std::uint8_t>(in);
  }

  // RESET as the pin shows it: driven while an output, pulled up by the target board while an input.
  void SetResetPin(bool output, bool level) {
    const bool reset_high = !output || level;
    if (lines_.brk == !reset_high) return;
    lines_.brk = !reset_high;
    Apply();
  }

  void Save() const {
    if (chip_) chip_->SaveAttachedState();
  }

 private:
  void Apply() {
    if (chip_) chip_->OutputLinesChanged(lines_);
  }
  std::shared_ptr<zembrix::InCircuitChip> chip_;
  // The chip models' pins through the adapter's naming: MOSI = DTR, SCK = RTS, RESET low = break.
  zembrix::HostOutputLines lines_{false, false, false};
};

struct Board {
  avr_t* avr = nullptr;
  Target* target = nullptr;
  avr_irq_t* spi_in = nullptr;
  avr_irq_t* uart_in = nullptr;
  bool uart_full = false;
  int master_fd = -1;
  std::deque<std::uint8_t> to_host;
  std::uint64_t to_board_count = 0, from_board_count = 0;
  std::uint8_t port_b = 0, ddr_b = 0;
};

void OnSpiOut(avr_irq_t*, std::uint32_t value, void* param) {
  auto* board = static_cast<Board*>(param);
  avr_raise_irq(board->spi_in, board->target->Exchange(static_cast<std::uint8_t>(value)));
}

void OnUartOut(avr_irq_t*, std::uint32_t value, void* param) {
  static_cast<Board*>(param)->to_host.push_back(static_cast<std::uint8_t>(value));
}

void OnUartXon(avr_irq_t*, std::uint32_t, void* param) {
  static_cast<Board*>(param)->uart_full = false;
}

void OnUartXoff(avr_irq_t*, std::uint32_t, void* param) {
  static_cast<Board*>(param)->uart_full = true;
}

void UpdateReset(Board& board) {
  const std::uint8_t mask = 1u << kResetPin;
  board.target->SetResetPin((board.ddr_b & mask) != 0, (board.port_b & mask) != 0);
}

void OnPortB(avr_irq_t*, std::uint32_t value, void* param) {
  auto* board = static_cast<Board*>(param);
  board->port_b = static_cast<std::uint8_t>(value);
  UpdateReset(*board);
}

void OnDirectionB(avr_irq_t*, std::uint32_t value, void* param) {
  auto* board = static_cast<Board*>(param);
  board->ddr_b = static_cast<std::uint8_t>(value);
  UpdateReset(*board);
}

bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&](std::string& into) {
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    bool ok = true;
    if (arg == "--firmware")
      ok = value(options.firmware);
    else if (arg == "--link")
      ok = value(options.link);
    else if (arg == "--target")
      ok = value(options.target);
    else if (arg == "--state")
      ok = value(options.state);
    else if (arg == "--count")
      ok = value(options.count);
    else if (arg == "--no-target")
      options.no_target = true;
    else if (arg == "--no-reset-on-open")
      options.reset_on_open = false;
    else
      ok = false;
    if (!ok) return false;
  }
  return !options.link.empty();
}

std::shared_ptr<zembrix::InCircuitChip> MakeTarget(const Options& options) {
  if (options.no_target) return nullptr;
  const auto family = zembrix::FindAvrPagePart(options.target) ? zembrix::SimulatedTarget::stAvrPageChip
                                                               : zembrix::SimulatedTarget::stAvrSerialChip;
  return zembrix::MakeInCircuitChip(family, options.target, {}, options.state);
}

// Whether a host holds the slave open: with nobody there the master reports a hang-up.
bool HostPresent(int master_fd) {
  pollfd p{master_fd, 0, 0};
  ::poll(&p, 1, 0);
  return (p.revents & POLLHUP) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::cerr << "usage: arduino-isp-sim --link PATH [--target PART] [--state FILE] [--no-target] "
                 "[--firmware ELF] [--count FILE] [--no-reset-on-open]\n";
    return 2;
  }
  try {
    elf_firmware_t firmware{};
    if (elf_read_firmware(options.firmware.c_str(), &firmware) != 0)
      throw std::runtime_error("Cannot read the firmware " + options.firmware);
    std::strcpy(firmware.mmcu, "atmega328p");
    firmware.frequency = 16000000;
    avr_t* avr = avr_make_mcu_by_name(firmware.mmcu);
    if (avr == nullptr) throw std::runtime_error("simavr knows no atmega328p");
    avr_init(avr);
    avr_load_firmware(avr, &firmware);
    // The sketch's output goes to the port only, not also to our standard output.
    std::uint32_t uart_flags = 0;
    avr_ioctl(avr, AVR_IOCTL_UART_SET_FLAGS('0'), &uart_flags);

    Target target(MakeTarget(options));
    zembrix::PtyLink link(options.link);
    Board board;
    board.avr = avr;
    board.target = &target;
    board.master_fd = link.MasterFd();
    board.spi_in = avr_io_getirq(avr, AVR_IOCTL_SPI_GETIRQ(0), SPI_IRQ_INPUT);
    board.uart_in = avr_io_getirq(avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_INPUT);
    avr_irq_register_notify(avr_io_getirq(avr, AVR_IOCTL_SPI_GETIRQ(0), SPI_IRQ_OUTPUT), OnSpiOut, &board);
    avr_irq_register_notify(avr_io_getirq(avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_OUTPUT), OnUartOut,
                            &board);
    avr_irq_register_notify(avr_io_getirq(avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_OUT_XON), OnUartXon,
                            &board);
    avr_irq_register_notify(avr_io_getirq(avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_OUT_XOFF), OnUartXoff,
                            &board);
    avr_irq_register_notify(avr_io_getirq(avr, AVR_IOCTL_IOPORT_GETIRQ('B'), IOPORT_IRQ_PIN_ALL), OnPortB,
                            &board);
    avr_irq_register_notify(avr_io_getirq(avr, AVR_IOCTL_IOPORT_GETIRQ('B'), IOPORT_IRQ_DIRECTION_ALL),
                            OnDirectionB, &board);

    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGPIPE, SIG_IGN);
    std::cout << "ready " << options.link << std::endl;

    using Clock = std::chrono::steady_clock;
    Clock::time_point start = Clock::now();
    avr_cycle_count_t start_cycle = avr->cycle;
    bool host = false;
    std::vector<std::uint8_t> buffer(256);
    while (!g_stop) {
      for (int i = 0; i < 2000; ++i) {
        const int state = avr_run(avr);
        if (state == cpu_Done || state == cpu_Crashed) throw std::runtime_error("the simulated Uno stopped");
      }
      // A host opening the port raises DTR, which resets a real Uno through its capacitor.
      const bool present = HostPresent(board.master_fd);
      if (present && !host && options.reset_on_open) {
        avr_reset(avr);
        board.ddr_b = board.port_b = 0;  // the reset makes every pin an input
        UpdateReset(board);
        board.to_host.clear();
        board.uart_full = false;
        start = Clock::now();
        start_cycle = avr->cycle;
      }
      if (!present && host && !options.count.empty()) {
        std::ofstream(options.count, std::ios::app)
            << "to-board " << board.to_board_count << " from-board " << board.from_board_count << "\n";
      }
      if (present != host) board.to_board_count = board.from_board_count = 0;
      host = present;
      if (host) {
        while (!board.uart_full) {
          std::uint8_t byte = 0;
          if (::read(board.master_fd, &byte, 1) != 1) break;
          ++board.to_board_count;
          avr_raise_irq(board.uart_in, byte);
        }
        while (!board.to_host.empty()) {
          const std::size_t n = std::min(board.to_host.size(), buffer.size());
          std::copy_n(board.to_host.begin(), n, buffer.begin());
          const ssize_t written = ::write(board.master_fd, buffer.data(), n);
          if (written <= 0) break;
          board.from_board_count += static_cast<std::uint64_t>(written);
          board.to_host.erase(board.to_host.begin(), board.to_host.begin() + written);
        }
      } else {
        board.to_host.clear();
      }
      const auto simulated =
          std::chrono::nanoseconds((avr->cycle - start_cycle) * 1000000000ull / avr->frequency);
      const auto ahead = simulated - (Clock::now() - start);
      if (ahead > std::chrono::milliseconds(1)) std::this_thread::sleep_for(ahead);
    }
    target.Save();
  } catch (const std::exception& error) {
    std::cerr << "arduino-isp-sim: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
