// PIC16 in circuit (registry name "TfrmMICROCHIP_PIC_ICP"): the chip's serial programming protocol through
// the in-circuit adapter (on the serial port by default: clock (PGC) RTS, data out (PGD) DTR inverted,
// MCLR/Vpp the break state, data in CTS). Commands are 6 bits and data frames 16 bits (start bit, 14 data
// bits, stop bit), least significant bit first; the chip takes each bit on the falling clock edge, and the
// clock stays high ClockDelayCount busy-wait rounds (about 10 us). The window frame wraps this core.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "devices/device_classes.h"
#include "devices/families/icp_family.h"
#include "devices/families/icsp_link.h"
#include "devices/families/pic_hex_layout.h"
#include "devices/families/pic_icp_algorithms.h"

namespace zembrix {

class MemoryImage;

// The family's own catalogue keys: the waits of the part's document (milliseconds; each overrides its
// algorithm row's figure) and the factory calibration an erase must keep (the program-memory word of the
// oscillator calibration, a RETLW, and the configuration word's calibration bits).
extern const FamilyKey kPicIcpKeys[6];

class PicIcpCore : public IcpFamilyCore {
 public:
  explicit PicIcpCore(DeviceHost& host);

  // The base creation, then Pic16F7Mode from the name and the link's ClockDelayCount from LoopTimeUs
  // (waiting for the start-up measurement if it is still running).
  std::optional<DescriptionError> LoadFromCatalogue(const DeviceCatalogue& catalogue,
                                                    const std::string& name) override;

  // A PIC16F7x part (from the name): its configuration and ID cycles end with End Programming.
  bool Pic16F7Mode = false;

  void SetLinesIdle() override { link_.SetLinesIdle(); }
  IcpProtocol Protocol() const override { return IcpProtocol::kPic16; }
  // The lines, commands and data frames (for the enhanced family's own sequences, and for a look at the
  // chip outside a routine).
  IcspLink& Link() { return link_; }

  virtual void EnterProgramMode();

  // Areas (row: index in Areas()).
  void ReadArea(std::size_t row, MemoryImage& image, int command);
  void ReadWordsToBuffer(std::size_t row, std::array<std::uint8_t, 128>& buffer, int command);
  void WriteArea(std::size_t row, MemoryImage& image, int command);
  void ReadConfigWord(std::size_t row);
  void ReadIdWords(std::size_t row);
  // Before Write and Erase: the device ID word (revision bits left out) must be the catalogue's Signature.
  void CheckSignature(DeviceOperation operation);
  void WriteConfigWord();
  void WriteIdWords();
  std::uint16_t BuildAreaWord(std::string_view area_type) const;

  // Routines.
  void ReadChip() override;
  void WriteChip() override;
  void EraseChip() override;

  // Besides the core's checks: the configuration choices that leave the chip out of reach in circuit.
  std::vector<OperationFinding> FindingsBefore(DeviceOperation operation) const override;
  // A HEX file as the toolchain writes it: user IDs at 2000h, the configuration word at 2007h and data
  // EEPROM from 2100h go to their areas.
  std::vector<std::size_t> TakeFileSections(MemoryImage& code, MemoryImage& eeprom) override;

  // How this part is erased and programmed.
  const PicIcpAlgorithm& Algorithm() const { return algorithm_; }

  // The factory calibration an erase keeps (KeepCalibration()): the word at CalibrationWord and the
  // configuration bits CalibrationBits.
  struct Calibration {
    std::optional<std::uint16_t> word;
    std::optional<std::uint16_t> bits;
  };

 private:
  void Flush() override { link_.Flush(); }
  IcspLink link_;
  // The part's erase, from a fresh programming mode; the lines stay in programming mode.
  void EraseSequence();
  // Program memory through the part's row of write latches.
  void WriteCodeRows(std::size_t row, MemoryImage& image, bool erased);
  // Increment Address `count` times (the words left out of a transfer).
  void SkipWords(std::int64_t count);

  // Before an erase or a Write: the chip's calibration word and bits (as asked, when KeepCalibration()),
  // taken into the image and the tree so that the Write programs and verifies them; refused when the
  // calibration word is no RETLW (code protection hides it, or it is lost), since the operation would
  // leave the chip without one (unless refuse_lost is false: a Verify then compares what the chip holds).
  Calibration ReadCalibration(bool word_too, bool bits_too, bool refuse_lost);
  // After an erase, what no area of the running Write brings back: the calibration word and the
  // configuration word with the calibration bits (the erase left every other bit 1).
  void WriteCalibrationWord(std::uint16_t word);
  void WriteCalibrationBits(std::uint16_t bits);
  std::int32_t EepromBytes() const;

  PicIcpAlgorithm algorithm_ = PicIcpAlgorithmFor("");
  std::int32_t calibration_word_ = -1;  // none
  std::uint16_t calibration_bits_ = 0;
  bool erased_ = false;  // the running Write erased the chip
};

// The chip commands.
namespace pic_icsp {
inline constexpr int kLoadConfiguration = 0;
inline constexpr int kEraseSetup1 = 1;
inline constexpr int kLoadProgramData = 2;
inline constexpr int kLoadDataMemory = 3;
inline constexpr int kReadProgramData = 4;
inline constexpr int kReadDataMemory = 5;
inline constexpr int kIncrementAddress = 6;
inline constexpr int kEraseSetup2 = 7;
inline constexpr int kBeginProgramming = 8;
inline constexpr int kBulkEraseProgram = 9;
inline constexpr int kBulkEraseData = 11;
inline constexpr int kEndProgramming = 14;
inline constexpr int kChipErase = 31;
}  // namespace pic_icsp

}  // namespace zembrix
