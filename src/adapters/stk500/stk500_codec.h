// The STK500 version 1 protocol as bytes: the frames this system sends to a programmer that speaks it (an
// Arduino running ArduinoISP above all) and the check of what comes back. Every command ends with the
// end-of-packet byte 0x20; every answer is INSYNC, the command's data, then OK (or FAILED, NODEVICE),
// unless the programmer lost step, when it answers NOSYNC alone. No I/O here: stk500_programmer.h runs
// the frames over a line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace zembrix::stk500 {

inline constexpr std::uint8_t kEop = 0x20;

// Answer bytes.
inline constexpr std::uint8_t kOk = 0x10;
inline constexpr std::uint8_t kFailed = 0x11;
inline constexpr std::uint8_t kUnknown = 0x12;
inline constexpr std::uint8_t kNoDevice = 0x13;
inline constexpr std::uint8_t kInSync = 0x14;
inline constexpr std::uint8_t kNoSync = 0x15;

// Command bytes.
inline constexpr std::uint8_t kGetSync = 0x30;
inline constexpr std::uint8_t kGetSignOn = 0x31;
inline constexpr std::uint8_t kGetParameter = 0x41;
inline constexpr std::uint8_t kSetDevice = 0x42;
inline constexpr std::uint8_t kSetDeviceExt = 0x45;
inline constexpr std::uint8_t kEnterProgMode = 0x50;
inline constexpr std::uint8_t kLeaveProgMode = 0x51;
inline constexpr std::uint8_t kLoadAddress = 0x55;
inline constexpr std::uint8_t kUniversal = 0x56;
inline constexpr std::uint8_t kProgPage = 0x64;
inline constexpr std::uint8_t kReadPage = 0x74;

// Parameters of GET_PARAMETER.
inline constexpr std::uint8_t kHardwareVersion = 0x80;
inline constexpr std::uint8_t kSoftwareMajor = 0x81;
inline constexpr std::uint8_t kSoftwareMinor = 0x82;

// The largest block PROG_PAGE and READ_PAGE move.
inline constexpr std::size_t kMaxBlock = 256;

enum class Memory : std::uint8_t { kFlash = 'F', kEeprom = 'E' };

// What SET_DEVICE and SET_DEVICE_EXT tell the programmer about the target: sizes in bytes.
struct DeviceParameters {
  std::uint8_t device_code = 0;  // the programmer's own part number; ArduinoISP goes by the sizes
  std::uint8_t lock_bytes = 1;
  std::uint8_t fuse_bytes = 0;
  bool polling = false;          // the part answers Poll RDY/BSY
  std::uint16_t flash_page = 0;  // 0: the flash is written byte by byte (no page buffer)
  std::uint16_t eeprom_size = 0;
  std::uint8_t eeprom_page = 0;
  std::uint32_t flash_size = 0;
  bool reset_disable_fuse = false;  // the part has RSTDISBL
};

// One command and the shape of its answer.
struct Frame {
  std::vector<std::uint8_t> bytes;  // command, parameters, end of packet
  std::size_t answer_data = 0;      // data bytes between INSYNC and OK
  std::string_view name;            // for messages: "GET_SYNC", "PROG_PAGE", ...
};

Frame GetSync();
Frame GetSignOn();  // answers seven text bytes
Frame GetParameter(std::uint8_t parameter);
Frame SetDevice(const DeviceParameters& device);
Frame SetDeviceExt(const DeviceParameters& device);
Frame EnterProgMode();
Frame LeaveProgMode();
// address: words for the flash, and words (the byte address halved) for the EEPROM too, as ArduinoISP
// and the other STK500 version 1 programmers take it.
Frame LoadAddress(std::uint16_t address);
// The four bytes of a serial programming instruction; the answer is what the target sent during byte 4.
Frame Universal(std::uint8_t b1, std::uint8_t b2, std::uint8_t b3, std::uint8_t b4);
// Flash data is each word's low byte, then its high byte. At most kMaxBlock bytes.
Frame ProgPage(Memory memory, std::span<const std::uint8_t> data);
Frame ReadPage(Memory memory, std::size_t count);

enum class AnswerStatus {
  kOk,        // INSYNC, data, OK
  kFailed,    // INSYNC, data, FAILED: the programmer refused the command
  kNoDevice,  // INSYNC, NODEVICE: no device parameters set
  kNoSync,    // NOSYNC: the programmer lost step (it did not see the end of packet where it expected it)
  kGarbled,   // anything else: a line fault, another program on the port, a wrong baud rate
};

// How many bytes to read after the first one of an answer: none after NOSYNC (or a byte no answer starts
// with), else the data and the closing byte.
std::size_t AnswerRest(const Frame& frame, std::uint8_t first);

// The status of a whole answer (first byte included); data is set to its data bytes when it has them.
AnswerStatus CheckAnswer(const Frame& frame, std::span<const std::uint8_t> answer,
                         std::span<const std::uint8_t>* data = nullptr);

}  // namespace zembrix::stk500
