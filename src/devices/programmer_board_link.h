// ProgrammerBoardLink: how the socket families reach their chip, through the programmer board on the
// device's port. It holds the family's code in the board's head lines ("S 3") and runs the board's text
// protocol (protocol.h) on the device's areas: the routine guard that opens and closes the port, the port
// set-up before the first exchange, and the block and value transfers with the operation's progress. A
// family is composed with it instead of inheriting it, as the in-circuit families hold their adapter.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace zembrix {

class DeviceCore;
class MemoryImage;

class ProgrammerBoardLink {
 public:
  ProgrammerBoardLink(DeviceCore& device, std::string family_code);

  // The family's code in the programmer's head lines, which detection sends too.
  const std::string& FamilyCode() const { return family_code_; }

  // --- On the transport thread, inside a routine.
  // The routine shape of the socket families: open the port if needed, run work, and whatever happens
  // close the port and report the operation finished.
  void RunRoutineOnPort(const std::function<void()>& work);
  // Before the first exchange: Purge, SetTimeouts(1000, 1, 1000, 1, 1000, 1) and, for a read, the event
  // character LF.
  void PreparePort(bool for_read);
  // The generic transfers on area i (index in the device's areas). A read keeps what came when it fails
  // part way.
  void ReadAreaToImage(std::size_t area, MemoryImage& image, int digits, int selector);
  void ReadAreaToBuffer(std::size_t area, std::span<std::uint8_t> buffer, std::int64_t highest_index,
                        int digits, int selector);
  void WriteAreaFromImage(std::size_t area, const MemoryImage& image, int digits, int selector);
  void WriteAreaValue(std::size_t area, const std::string& value, int selector);

 private:
  DeviceCore& device_;
  std::string family_code_;
};

}  // namespace zembrix
