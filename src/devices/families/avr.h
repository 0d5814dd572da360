// The AVR family in the programmer's socket (registry name "TfrmATMEL_AVR", family code "S 3"): program
// memory and data EEPROM as block transfers, the lock and fuse bits as one combined byte decoded into the
// parameter tree, and the signature shown in the parameter "ID". The window frame wraps this core.
#pragma once

#include <string_view>

#include "devices/families/socket_family.h"

namespace zembrix {

class AvrSocketCore : public SocketFamilyCore {
 public:
  explicit AvrSocketCore(DeviceHost& host);

  // The routines, run on the transport thread (inside the routine guard when started from a button).
  void ReadChip() override;
  void VerifyChip() override;
  void WriteChip() override;
  void EraseChip() override;
  void BlankCheckChip() override;

  // Steps.
  std::uint8_t ReadFuseByte(std::string_view area_type);  // reads, decodes and returns the byte
  void ReadSignature();
  // Before Write and Erase: the signature the chip answers must be the catalogue's (or let through).
  void CheckSignature(DeviceOperation operation);
  void WriteFuseByte(std::size_t area, std::string_view area_type);

 private:
  std::uint8_t ReadCombinedByte();
  void VerifyFuseByte(std::string_view area_type);
};

}  // namespace zembrix
