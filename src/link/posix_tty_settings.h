// Maps a control block onto a tty's termios and back. Kept apart from the backend because the kernel's
// termios2 (any baud rate) and the C library's termios cannot share a translation unit.
#pragma once

#include "link/serial_device.h"

namespace zembrix::posix_tty {

// Raw mode with the block's rate, framing, parity and flow control; DTR and RTS follow their control
// fields where the device has modem lines. Throws std::system_error (EINVAL for what the line cannot do,
// such as 4 data bits).
void ApplyLineSettings(int fd, const LineSettings& settings);
// The block as the device runs now, its flags word derived from termios and the modem lines.
LineSettings ReadLineSettings(int fd);
// Raw mode at the current rate: no echo, no line editing, no translation, reads that never block.
void MakeRaw(int fd);
// The rate the device runs at (output speed), for checks.
std::uint32_t CurrentBaudRate(int fd);

}  // namespace zembrix::posix_tty
