// Enhanced mid-range PIC12F1xxx/PIC16F1xxx in circuit (registry name "TfrmMICROCHIP_PIC16F1_ICP"): the
// PIC16 lines and frames, entered by the low-voltage key with MCLR held low (the VPP line drives MCLR low
// and never needs a programming voltage). The address counter's configuration space starts at 8000h: user
// IDs 8000h-8003h, the device ID at 8006h, configuration words at 8007h and 8008h. Program memory is
// written a row of write latches at a time; the row, the waits and where the silicon revision is kept
// come from the catalogue entry (LatchWords, WaitProgramUs, WaitConfigUs, WaitEepromUs, WaitEraseUs,
// WaitEntryUs, RevisionWord).
//
// Files as the toolchain writes them hold everything in one image: program words from 0, user IDs at
// word 8000h, the configuration words at 8007h and 8008h, data EEPROM bytes one per word from F000h (byte
// address 1E000h). Loaded for program memory, such a file gives those sections to their areas.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "devices/device_classes.h"
#include "devices/families/pic_hex_layout.h"
#include "devices/families/pic_icp.h"

namespace zembrix {

extern const FamilyKey kPicEnhancedKeys[7];

class PicEnhancedIcpCore : public PicIcpCore {
 public:
  explicit PicEnhancedIcpCore(DeviceHost& host);

  std::optional<DescriptionError> LoadFromCatalogue(const DeviceCatalogue& catalogue,
                                                    const std::string& name) override;
  IcpProtocol Protocol() const override { return IcpProtocol::kPic16; }

  // MCLR released, then held low, the entry wait, the key and one more clock: the address counter is 0.
  void EnterProgramMode() override;

  void SelectRoutine(DeviceOperation operation) override;
  void ReadChip() override;
  void WriteChip() override;
  void EraseChip() override;
  // Read every ticked area and compare it with the erased chip.
  void BlankCheckChip();

  // The toolchain's sections of a file loaded for program memory go to the parameters (configuration
  // words, user IDs) and the EEPROM image.
  std::vector<std::size_t> TakeFileSections(MemoryImage& code, MemoryImage& eeprom) override;
  std::string OperationNote(DeviceOperation operation) const override;
  // A Write that turned low-voltage programming off cannot be read back through the key.
  bool CanVerifyAfterWrite() const override { return !lvp_turned_off_; }

 private:
  // The part's figures as the catalogue gives them.
  struct Figures {
    std::int32_t latch_words = 1;
    std::int32_t program_us = 2500;
    std::int32_t config_us = 5000;
    std::int32_t eeprom_us = 5000;
    std::int32_t erase_us = 5000;
    std::int32_t entry_us = 250;
    bool revision_word = false;  // the revision at 8005h, all 14 bits of 8006h the device's
  };

  struct ChipId {
    std::uint16_t device = 0;
    std::uint16_t revision = 0;
    std::uint16_t config1 = 0x3FFF;
  };
  ChipId ReadChipId();
  void CheckEnhancedSignature(DeviceOperation operation);
  // Moves the address counter from 8000h (after Load Configuration) to `address` in configuration space.
  void ToConfigAddress(std::uint16_t address);
  std::uint16_t ReadConfigSpaceWord(std::uint16_t address);
  void ReadConfigArea(std::size_t row, std::optional<std::uint16_t> expected);
  void WriteConfigSpaceWord(std::uint16_t address, std::uint16_t value);
  void WriteCodeRows(std::size_t row, const MemoryImage& image, bool erased);
  void WriteEeprom(const std::vector<std::uint8_t>& bytes, bool erased);
  void Increments(std::int64_t count);
  // Bulk Erase Program Memory, from configuration space (Load Configuration first: program memory, user
  // IDs and configuration words) or from program memory (the program alone), then Bulk Erase Data Memory
  // when the part has data memory and `data` says so.
  void BulkErase(bool config_space, bool data);
  bool HasEeprom() const;
  std::int32_t EepromBytes() const;
  int Ms(std::int32_t us) const { return static_cast<int>((us + 999) / 1000); }
  std::optional<std::size_t> AreaOfType(std::string_view type) const;

  Figures figures_;
  std::string revision_note_;
  bool lvp_turned_off_ = false;
};

}  // namespace zembrix
