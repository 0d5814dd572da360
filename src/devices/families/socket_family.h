// What the three socket families (AVR, PIC, EPROM in the programmer's socket) share beyond the device
// core: their link, the programmer board; the routine set-up for each button, the comparison of a block
// read with an image or with the erased value for Verify and Blank check, and the outcome text a finished
// check leaves for the front end.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "devices/device_core.h"
#include "devices/parameters.h"
#include "devices/programmer_board_link.h"

namespace zembrix {

inline constexpr const char* kDeviceIsBlank = "Device is blank";

class SocketFamilyCore : public DeviceCore {
 public:
  SocketFamilyCore(DeviceHost& host, std::string family_code, bool swap_hex_bytes);

  // Sets Routine() to the family's routine for the button, each run inside the routine guard. Verify and
  // Blank check start with an empty listing and no outcome.
  void SelectRoutine(DeviceOperation operation) override;

  // The family's routines, run on the transport thread (inside the routine guard when started from a
  // button).
  virtual void ReadChip() = 0;
  virtual void VerifyChip() = 0;
  virtual void WriteChip() = 0;
  virtual void EraseChip() = 0;
  virtual void BlankCheckChip() = 0;

  // After a Blank check that found no difference: "Device is blank"; empty otherwise. The differences
  // themselves are the lines of Errors().
  const std::string& Outcome() const { return outcome_; }

  ProgrammerBoardLink* Board() override { return &board_; }
  using DeviceCore::Board;

 protected:
  ProgrammerBoardLink& Link() { return board_; }

  // Verify and Blank check of a CODE or EEPROM area: the area is read with the same block read as Read,
  // into a scratch image set up like the area's own, and compared cell by cell under the area's width
  // mask, either with image (Verify) or with the area's erased value (Blank check, image null).
  void CompareAreaWithChip(std::size_t area, const MemoryImage* image, int digits, int selector);

  // The value and the mask that the selected choices' pattern 1 define for an area type.
  ValueAndMask BuildValueAndMask(std::string_view area_type) const;

  // Runs fn on the main thread (the parameter tree belongs to it) and waits.
  void OnMainThread(const std::function<void()>& fn);

  // Sets the blank outcome when the listing is still empty.
  void FinishBlankCheck();

 private:
  std::function<void()> RoutineFor(DeviceOperation operation);

  ProgrammerBoardLink board_;
  std::string outcome_;
};

// Parses up to four hex digits of a reply ("3C"); any other character is a wrong answer.
std::uint16_t ParseReplyHex(std::string_view text);

}  // namespace zembrix
