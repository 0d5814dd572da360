// STK500 version 1 frames and answers.
#include "adapters/stk500/stk500_codec.h"

#include <stdexcept>

namespace zembrix::stk500 {

namespace {

Frame Make(std::string_view name, std::initializer_list<std::uint8_t> bytes, std::size_t answer_data = 0) {
  Frame frame{std::vector<std::uint8_t>(bytes), answer_data, name};
  frame.bytes.push_back(kEop);
  return frame;
}

std::uint8_t High(std::uint32_t value) {
  return static_cast<std::uint8_t>((value >> 8) & 0xFF);
}
std::uint8_t Low(std::uint32_t value) {
  return static_cast<std::uint8_t>(value & 0xFF);
}

}  // namespace

Frame GetSync() {
  return Make("GET_SYNC", {kGetSync});
}

Frame GetSignOn() {
  return Make("GET_SIGN_ON", {kGetSignOn}, 7);
}

Frame GetParameter(std::uint8_t parameter) {
  return Make("GET_PARAMETER", {kGetParameter, parameter}, 1);
}

Frame SetDevice(const DeviceParameters& d) {
  const std::uint32_t flash = d.flash_size;
  // Both programming modes, a full parallel interface, self-timed instructions; the poll values are the
  // erased byte, which data polling of a page-mode part cannot tell from a written 0xFF anyway.
  return Make("SET_DEVICE", {kSetDevice,
                             d.device_code,
                             0x00,
                             0x00,
                             0x01,
                             static_cast<std::uint8_t>(d.polling),
                             0x01,
                             d.lock_bytes,
                             d.fuse_bytes,
                             0xFF,
                             0xFF,
                             0xFF,
                             0xFF,
                             High(d.flash_page),
                             Low(d.flash_page),
                             High(d.eeprom_size),
                             Low(d.eeprom_size),
                             static_cast<std::uint8_t>(flash >> 24),
                             static_cast<std::uint8_t>(flash >> 16),
                             High(flash),
                             Low(flash)});
}

Frame SetDeviceExt(const DeviceParameters& d) {
  // The size byte counts itself and the four that follow; PAGEL and BS2 are for parallel programming.
  return Make("SET_DEVICE_EXT", {kSetDeviceExt, 0x05, d.eeprom_page, 0xD7, 0xA0,
                                 static_cast<std::uint8_t>(d.reset_disable_fuse)});
}

Frame EnterProgMode() {
  return Make("ENTER_PROGMODE", {kEnterProgMode});
}

Frame LeaveProgMode() {
  return Make("LEAVE_PROGMODE", {kLeaveProgMode});
}

Frame LoadAddress(std::uint16_t address) {
  return Make("LOAD_ADDRESS", {kLoadAddress, Low(address), High(address)});
}

Frame Universal(std::uint8_t b1, std::uint8_t b2, std::uint8_t b3, std::uint8_t b4) {
  return Make("UNIVERSAL", {kUniversal, b1, b2, b3, b4}, 1);
}

Frame ProgPage(Memory memory, std::span<const std::uint8_t> data) {
  if (data.empty() || data.size() > kMaxBlock) throw std::length_error("PROG_PAGE block size");
  Frame frame =
      Make("PROG_PAGE", {kProgPage, High(static_cast<std::uint32_t>(data.size())),
                         Low(static_cast<std::uint32_t>(data.size())), static_cast<std::uint8_t>(memory)});
  frame.bytes.insert(frame.bytes.end() - 1, data.begin(), data.end());
  return frame;
}

Frame ReadPage(Memory memory, std::size_t count) {
  if (count == 0 || count > kMaxBlock) throw std::length_error("READ_PAGE block size");
  return Make("READ_PAGE",
              {kReadPage, High(static_cast<std::uint32_t>(count)), Low(static_cast<std::uint32_t>(count)),
               static_cast<std::uint8_t>(memory)},
              count);
}

std::size_t AnswerRest(const Frame& frame, std::uint8_t first) {
  return first == kInSync ? frame.answer_data + 1 : 0;
}

AnswerStatus CheckAnswer(const Frame& frame, std::span<const std::uint8_t> answer,
                         std::span<const std::uint8_t>* data) {
  if (answer.size() == 1 && answer[0] == kNoSync) return AnswerStatus::kNoSync;
  if (answer.size() != frame.answer_data + 2 || answer[0] != kInSync) return AnswerStatus::kGarbled;
  if (data != nullptr) *data = answer.subspan(1, frame.answer_data);
  switch (answer.back()) {
    case kOk:
      return AnswerStatus::kOk;
    case kFailed:
      return AnswerStatus::kFailed;
    case kNoDevice:
      return AnswerStatus::kNoDevice;
    default:
      return AnswerStatus::kGarbled;
  }
}

}  // namespace zembrix::stk500
