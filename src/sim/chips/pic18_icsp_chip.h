// A PIC18F K-series chip on the in-circuit adapter, speaking its serial programming protocol: 4-bit
// commands, each followed by a 16-bit payload, both least significant bit first and taken on the falling
// PGC edge.
//
// Wiring as the adapter has it: PGC = RTS; PGD is driven by the host through DTR, inverted, and read back
// through CTS (wired-AND); MCLR = TXD through the break state. The adapter's MCLR line switches between
// ground and the supply: a part with key entry (see Pic18Part) enters programming mode when MCLR rises
// after the 32-bit key 4D434850h was clocked in, most significant bit first, with MCLR low (and only while
// CONFIG4L's LVP bit is set); the others enter when MCLR rises with PGC and PGD low.
//
// The commands: 0000 Core Instruction (the payload is an instruction the core executes), 0010 Shift Out
// TABLAT, 1000/1001/1010/1011 Table Read (plain, post-increment, post-decrement, pre-increment),
// 1100 Table Write, 1101 Table Write post-increment by 2, 1110 the same starting programming, 1111 Table
// Write starting programming. A read command's first 8 payload clocks are ignored; the chip drives TABLAT
// on the rising edges of the last 8. The core executes only what programming needs: NOP, MOVLW, MOVWF and
// MOVF of TBLPTRU/H/L, TABLAT, EECON1, EEADR, EEADRH and EEDATA, BSF/BCF of EECON1. Any other instruction
// is refused (nothing happens; RefusedInstructions lists it).
//
// Memories by table address: program memory from 0, ID locations 200000h-200007h, configuration bytes
// 300000h-30000Dh, the erase control registers 3C0004h/3C0005h, device ID 3FFFFEh/3FFFFFh. Table writes
// to program memory or ID locations fill the write buffer (the byte TBLPTR selects; the two-byte commands
// the even byte from the payload's low half and the odd byte from its high half); to a configuration byte
// or an erase control register they set that one byte (the payload half TBLPTR's lowest bit selects).
// A start-programming write programs when the next command's fourth PGC pulse stays high for the part's
// programming time (program memory and ID rows need EEPGD and WREN set and CFGS clear, configuration
// bytes CFGS set); released earlier, nothing is programmed. Program memory only clears bits. Writing
// 3C0005h then 3C0004h with a value of the erase table (chip: 0Fh/8Fh; data EEPROM: 00h/84h), then a NOP,
// starts the bulk erase at the fourth PGC pulse of the next command; PGC rising again before the erase
// time has passed stops it and nothing is erased. BSF EECON1, WR (WREN set, EEPGD and CFGS clear) writes
// EEDATA to EEADRH:EEADR in a self-timed cycle; WR reads 1 until it ends, and setting it again meanwhile
// does nothing. BSF EECON1, RD copies the byte into EEDATA. Dropping MCLR ends programming mode, and a
// cycle that has not run its time leaves its memory as it was. Code-protected blocks (CONFIG5L/5H) and
// data EEPROM (CPD) read 0; in low-voltage mode the LVP bit cannot be cleared.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "sim/chips/in_circuit_chip.h"
#include "sim/chips/pic18_parts.h"

namespace zembrix {

class Pic18IcspChip : public InCircuitChip {
 public:
  // code_bytes / eeprom_bytes of 0 or less (below 0 for the EEPROM) keep the part's own sizes.
  explicit Pic18IcspChip(const Pic18Part& part, std::int32_t code_bytes = 0, std::int32_t eeprom_bytes = -1);

  void OutputLinesChanged(const HostOutputLines& lines) override;
  std::uint32_t ModemStatus() const override;

  std::string PartName() const override { return std::string(part_.name); }
  void LoadState(const std::filesystem::path& file) override;
  void SaveState(const std::filesystem::path& file) const override;

  // The silicon revision in DEVID1's low five bits (a programmer must leave them out).
  void SetRevision(std::uint8_t revision);

  // Contents and state, for tests and tools.
  std::uint8_t CodeByte(std::int32_t address) const;
  void SetCodeByte(std::int32_t address, std::uint8_t value);
  std::uint8_t EepromByte(std::int32_t address) const;
  void SetEepromByte(std::int32_t address, std::uint8_t value);
  std::uint8_t IdByte(int index) const;
  // As read at 300000h + index (unimplemented bits 0).
  std::uint8_t ConfigByte(int index) const;
  void SetConfigByte(int index, std::uint8_t value);
  bool InProgrammingMode() const;
  // The core instructions refused since the chip was made.
  std::vector<std::uint16_t> RefusedInstructions() const;

 private:
  enum class Phase { kOff, kCommand, kPayload };
  enum class Armed { kNone, kCodeRow, kConfigByte };
  enum class EraseStage { kNone, kWritten, kAfterNop };
  struct Cycle {
    std::function<void()> result;
    std::chrono::steady_clock::time_point ends{};
  };

  void MclrChanged(bool high);
  void RisingEdge();
  void FallingEdge(bool data);
  void CommandDone();
  void PayloadDone(std::uint16_t payload);
  void Execute(std::uint16_t instruction);
  bool WriteRegister(std::uint8_t file, std::uint8_t value);
  std::optional<std::uint8_t> ReadRegister(std::uint8_t file) const;
  void SetEecon1Bit(int bit, bool set);
  void TableWrite(std::uint16_t payload, bool two_bytes);
  std::uint8_t TableRead(std::uint32_t address) const;
  void Program();
  void Erase();
  bool CodeProtected(std::uint32_t address) const;
  void Settle();
  void SettleForReading() const { const_cast<Pic18IcspChip*>(this)->Settle(); }
  bool HostLevel() const { return !lines_.dtr; }
  bool ReadCommand() const { return command_ == 0x2 || (command_ >= 0x8 && command_ <= 0xB); }

  Pic18Part part_;
  std::vector<std::uint8_t> code_;
  std::vector<std::uint8_t> eeprom_;
  std::array<std::uint8_t, 8> ids_;
  std::array<std::uint8_t, kPic18ConfigBytes> config_;
  std::uint8_t revision_ = 0;

  HostOutputLines lines_{};
  Phase phase_ = Phase::kOff;
  bool low_voltage_ = false;  // entered by the key
  std::uint32_t key_ = 0;
  int bits_ = 0;
  std::uint32_t shift_ = 0;
  int command_ = 0;
  bool driving_ = false;
  bool drive_level_ = true;

  // The core's registers.
  std::uint8_t w_ = 0;
  std::uint32_t tblptr_ = 0;
  std::uint8_t tablat_ = 0;
  std::uint8_t eecon1_ = 0;
  std::uint16_t eeadr_ = 0;
  std::uint8_t eedata_ = 0;

  std::vector<std::uint8_t> buffer_;  // the write buffer
  std::uint8_t config_latch_ = 0;
  std::array<std::uint8_t, 2> erase_control_{};  // 3C0004h, 3C0005h
  Armed armed_ = Armed::kNone;
  std::uint32_t armed_address_ = 0;
  std::optional<std::chrono::steady_clock::time_point> hold_started_;
  EraseStage erase_stage_ = EraseStage::kNone;
  std::optional<std::chrono::steady_clock::time_point> erase_started_;
  std::optional<Cycle> eeprom_cycle_;
  std::vector<std::uint16_t> refused_;
};

}  // namespace zembrix
