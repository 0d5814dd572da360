// termios mapping of the control block. On Linux through termios2, which takes any rate (BOTHER) where the
// classic speed constants stop; elsewhere through termios with the rates it has.
#include "link/posix_tty_settings.h"

#include <cerrno>
#include <system_error>

#include "link/dcb_flags.h"

#if defined(__linux__)
#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <asm/termios.h>
extern "C" int ioctl(int fd, unsigned long request, ...) noexcept;
#define ZEMBRIX_TERMIOS2 1
#else
#include <sys/ioctl.h>
#include <termios.h>
#endif

namespace zembrix::posix_tty {

namespace {

[[noreturn]] void ThrowErrno(int code) {
  throw std::system_error(code, std::generic_category());
}

struct RateConstant {
  std::uint32_t rate;
  unsigned constant;
};
// Rates with a classic constant; the others go through BOTHER.
constexpr RateConstant kRateConstants[] = {
    {110, B110},       {300, B300},       {600, B600},       {1200, B1200},     {2400, B2400},
    {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
    {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
};

#ifdef ZEMBRIX_TERMIOS2
using Termios = struct termios2;
void Get(int fd, Termios& t) {
  if (ioctl(fd, TCGETS2, &t) != 0) ThrowErrno(errno);
}
void Set(int fd, const Termios& t) {
  if (ioctl(fd, TCSETS2, &t) != 0) ThrowErrno(errno);
}
void SetRate(Termios& t, std::uint32_t rate) {
  t.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
  unsigned constant = BOTHER;
  for (const auto& known : kRateConstants) {
    if (known.rate == rate) constant = known.constant;
  }
  t.c_cflag |= constant;  // input rate follows the output rate
  t.c_ispeed = t.c_ospeed = rate;
}
std::uint32_t RateOf(const Termios& t) {
  return t.c_ospeed;
}
#else
using Termios = struct termios;
void Get(int fd, Termios& t) {
  if (tcgetattr(fd, &t) != 0) ThrowErrno(errno);
}
void Set(int fd, const Termios& t) {
  if (tcsetattr(fd, TCSANOW, &t) != 0) ThrowErrno(errno);
}
void SetRate(Termios& t, std::uint32_t rate) {
  for (const auto& known : kRateConstants) {
    if (known.rate == rate) {
      cfsetispeed(&t, known.constant);
      cfsetospeed(&t, known.constant);
      return;
    }
  }
  ThrowErrno(EINVAL);
}
std::uint32_t RateOf(const Termios& t) {
  for (const auto& known : kRateConstants) {
    if (known.constant == cfgetospeed(&t)) return known.rate;
  }
  return 0;
}
#endif

void Raw(Termios& t) {
  t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | INPCK);
  t.c_oflag &= ~OPOST;
  t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag |= CREAD | CLOCAL;
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
}

// Modem line changes made while configuring: lines a pty does not have are no failure here.
void DriveLine(int fd, int bit, bool on) {
  int bits = bit;
  if (ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &bits) != 0 && errno != ENOTTY && errno != EINVAL)
    ThrowErrno(errno);
}

}  // namespace

void MakeRaw(int fd) {
  Termios t{};
  Get(fd, t);
  Raw(t);
  Set(fd, t);
}

void ApplyLineSettings(int fd, const LineSettings& s) {
  if (s.data_bits < 5 || s.data_bits > 8 || s.parity < 0 || s.parity > 4 || s.stop_bits < 0 ||
      s.stop_bits > 2 || s.baud_rate == 0) {
    ThrowErrno(EINVAL);
  }
  Termios t{};
  Get(fd, t);
  Raw(t);
  SetRate(t, s.baud_rate);
  static constexpr unsigned kSizes[] = {CS5, CS6, CS7, CS8};
  t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
#ifdef CMSPAR
  t.c_cflag &= ~CMSPAR;
#endif
  t.c_cflag |= kSizes[s.data_bits - 5];
  // 1.5 stop bits is what a UART gives for "two" with 5 data bits, so both map to CSTOPB.
  if (s.stop_bits != 0) t.c_cflag |= CSTOPB;
  switch (s.parity) {
    case 1:
      t.c_cflag |= PARENB | PARODD;
      break;
    case 2:
      t.c_cflag |= PARENB;
      break;
    case 3:
    case 4:
#ifdef CMSPAR
      t.c_cflag |= PARENB | CMSPAR | (s.parity == 3 ? PARODD : 0);
      break;
#else
      ThrowErrno(EINVAL);
#endif
    default:
      break;
  }
  if (s.flags & kFlagParity) t.c_iflag |= INPCK;
  if (s.flags & kFlagOutX) t.c_iflag |= IXON;
  if (s.flags & kFlagInX) t.c_iflag |= IXOFF;
  t.c_cc[VSTART] = s.xon_char;
  t.c_cc[VSTOP] = s.xoff_char;
  // The kernel couples CTS output flow and RTS input flow; either asks for it. DSR/DTR flow has no
  // equivalent: DTR handshake keeps DTR raised.
  const int rts = RtsControlOf(s.flags);
  if ((s.flags & kFlagOutxCtsFlow) || rts == 2) t.c_cflag |= CRTSCTS;
  Set(fd, t);
  DriveLine(fd, TIOCM_DTR, DtrControlOf(s.flags) != 0);
  if (rts != 2) DriveLine(fd, TIOCM_RTS, rts == 1);
}

LineSettings ReadLineSettings(int fd) {
  Termios t{};
  Get(fd, t);
  LineSettings s;
  s.baud_rate = RateOf(t);
  switch (t.c_cflag & CSIZE) {
    case CS5:
      s.data_bits = 5;
      break;
    case CS6:
      s.data_bits = 6;
      break;
    case CS7:
      s.data_bits = 7;
      break;
    default:
      s.data_bits = 8;
      break;
  }
  s.stop_bits = (t.c_cflag & CSTOPB) ? 2 : 0;
  s.parity = 0;
  if (t.c_cflag & PARENB) {
    s.parity = (t.c_cflag & PARODD) ? 1 : 2;
#ifdef CMSPAR
    if (t.c_cflag & CMSPAR) s.parity = (t.c_cflag & PARODD) ? 3 : 4;
#endif
  }
  s.xon_char = t.c_cc[VSTART];
  s.xoff_char = t.c_cc[VSTOP];
  std::uint32_t flags = kFlagBinary;
  if (t.c_iflag & INPCK) flags |= kFlagParity;
  if (t.c_iflag & IXON) flags |= kFlagOutX;
  if (t.c_iflag & IXOFF) flags |= kFlagInX;
  int lines = 0;
  // A device without modem lines (a pty) counts as having both raised, as a freshly opened port has.
  const bool have_lines = ioctl(fd, TIOCMGET, &lines) == 0;
  const bool dtr = !have_lines || (lines & TIOCM_DTR);
  const bool rts = !have_lines || (lines & TIOCM_RTS);
  if (dtr) flags |= 1u << kDtrControlShift;
  if (t.c_cflag & CRTSCTS) {
    flags |= kFlagOutxCtsFlow | (2u << kRtsControlShift);
  } else if (rts) {
    flags |= 1u << kRtsControlShift;
  }
  s.flags = flags;
  return s;
}

std::uint32_t CurrentBaudRate(int fd) {
  Termios t{};
  Get(fd, t);
  return RateOf(t);
}

}  // namespace zembrix::posix_tty
