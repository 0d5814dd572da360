// The simulated programmer board: the far end of the serial line for the socket families. It echoes every
// character of a command line as it arrives, carries the command out on the chip of the selected family
// and answers the way the host's exchanges expect:
//
//   ETX                 -> CR LF, the identification text (holds "Zembrix"), CR LF, '>'  (nothing echoed)
//   "S 2" / "S 3" / "S 4" -> echo, CR LF, '>'            selects PIC / AVR / EPROM
//   "R bbbb eeee[ s]"   -> echo, CR LF, data lines "AAAA=" + values + CR LF, then '>' at once
//   "R 0 0 2" (AVR)     -> echo, CR LF, the lock-and-fuse byte "XX", CR LF, '>'
//   "R 0 0 3"           -> echo, CR LF, the signature "XXXXXX", CR LF, '>'
//   "W bbbb eeee[ s]"   -> echo, CR LF, '-'; then each data line: echo, CR LF, '-' while values are due,
//                          '>' once the range is complete. Selector 2 takes one value line, then '>'.
//   "E", "E 0 FF"       -> chip erase; echo, CR LF, '>'
//   an empty line       -> echo, CR LF, '>'
//   anything refused    -> echo, CR LF, "Error: " + reason, CR LF, '!'
//
// A refusal ends with '!' and never with '>', so a host waiting for the end of a command takes it as a
// failure instead of an empty success. Selectors: none program memory, 1 data EEPROM, 2 configuration
// (AVR lock and fuse cells; PIC configuration word, and the ID locations at 0x2000-0x2003 unless the
// device's areas place them), 3 signature. Values: 2 hex digits, except the PIC's data EEPROM and ID
// locations (4 digits each); cells wider than 8 bits travel as two 2-digit values, high byte first.
// Line feeds from the host are ignored; ETX abandons a half-received line or block write.
//
// Thread-safe: the simulated backend calls Receive on the transport thread while tests may look at or
// change the memories and fault switches from theirs.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "link/simulated_peer.h"
#include "sim/board_memory.h"
#include "sim/board_types.h"

namespace zembrix {

class ProgrammerBoard : public SimulatedPeer {
 public:
  static constexpr std::string_view kIdentification = "Zembrix programmer board (simulated), version 1.0";
  static constexpr std::string_view kForeignIdentification = "Universal programmer, version 2.4";
  static constexpr std::size_t kMaxLineLength = 1024;  // CR included
  static constexpr std::size_t kReceivedLinesKept = 10000;

  // Starts switched to family (kNone: waiting for a family selection), every chip erased.
  explicit ProgrammerBoard(BoardFamily family = BoardFamily::kNone);
  // Saves the state file if one is attached and the memories changed since the last save; a failure
  // there is ignored (call SaveState() first to see it).
  ~ProgrammerBoard() override;

  void Receive(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& reply) override;
  // A reply that never ends (the endless_reply and noise_reply faults) goes on here; anything the host
  // sends stops it.
  void Continue(std::vector<std::uint8_t>& reply) override;

  BoardFamily Family() const;
  // Switches the family as "S n" does; a half-received line or block write is dropped.
  void SelectFamily(BoardFamily family);
  // Fixes the memories of a family from the device's areas (see DescribeChip).
  void DescribeFamily(BoardFamily family, const std::vector<BoardArea>& areas);

  // The chips' contents, for tests and tools. Cells outside the written part read as erased.
  std::uint16_t Cell(BoardFamily family, BoardMemory memory, std::uint32_t addr) const;
  void SetCell(BoardFamily family, BoardMemory memory, std::uint32_t addr, std::uint16_t value);
  std::array<std::uint8_t, 3> Signature(BoardFamily family) const;
  void SetSignature(BoardFamily family, std::array<std::uint8_t, 3> signature);
  // The AVR's combined lock-and-fuse byte as "R 0 0 2" reads it; setting it forgets the values written.
  std::uint8_t FuseLockByte() const;
  void SetFuseLockByte(std::uint8_t value);
  // The value last written with selector 2 at this first address (AVR lock or fuse area), if any.
  std::optional<std::uint16_t> FuseLockValue(std::uint32_t first_addr) const;

  // The PIC's device ID word at 0x2006, read with selector 2 as a byte pair; unset: not answered. Kept
  // apart from the memories: no erase or write changes it.
  void SetPicDeviceId(std::optional<std::uint16_t> id);

  BoardFaults Faults() const;
  void SetFaults(const BoardFaults& faults);

  // Every command line received, in order (without CR), for tests that check what the host sent.
  std::vector<std::string> ReceivedLines() const;

  // State: the chips of all families. The file is written beside the target and renamed over it.
  void AttachStateFile(const std::filesystem::path& path);  // loads it when it exists
  void SaveState() const;                                   // to the attached file; throws on failure
  void SaveState(const std::filesystem::path& path) const;
  void LoadState(const std::filesystem::path& path);  // throws std::runtime_error, leaves the board as it was
  bool StateChanged() const;
  // Whether the chip of this family came from the state file (its signature then is the file's).
  bool ChipFromStateFile(BoardFamily family) const;

 private:
  enum class Mode { kCommand, kBlockWrite, kValueWrite };

  void ResetLine();
  void ReceiveByte(std::uint8_t byte, std::vector<std::uint8_t>& reply);
  void EndOfLine(std::vector<std::uint8_t>& reply);
  void RunCommand(const std::string& line, std::string& out);
  void TakeDataLine(const std::string& line, std::string& out);
  void TakeValueLine(const std::string& line, std::string& out);
  void ReadBlock(BoardMemory memory, std::uint32_t first, std::uint32_t last, std::string& out);
  void Prompt(char prompt, std::string& out) const;
  void Refuse(std::string_view reason, std::string& out);
  ChipOnBoard& Chip();
  const ChipOnBoard& ChipOf(BoardFamily family) const;
  ChipOnBoard& ChipOf(BoardFamily family);

  mutable std::mutex mutex_;
  std::map<BoardFamily, ChipOnBoard> chips_;
  BoardFamily family_ = BoardFamily::kNone;
  BoardFaults faults_;
  std::optional<std::uint16_t> pic_device_id_;
  int received_lines_since_fault_ = 0;
  int sent_lines_since_fault_ = 0;

  // The line being received.
  std::string line_;
  bool line_started_ = false;
  bool dropping_line_ = false;
  bool line_too_long_ = false;
  std::deque<std::string> received_;  // the latest kReceivedLinesKept lines

  // A block or value write in progress.
  Mode mode_ = Mode::kCommand;
  BoardMemory write_memory_ = BoardMemory::kCode;
  std::uint32_t write_next_ = 0;   // next cell address
  std::uint32_t write_last_ = 0;   // last cell address
  std::uint32_t write_first_ = 0;  // first cell address of a value write
  int pending_high_ = -1;          // high byte of a cell that travels as a byte pair

  // A reply that goes on without end: data lines from this cell address on, or noise.
  enum class Stream { kNone, kLines, kNoise };
  Stream stream_ = Stream::kNone;
  std::uint32_t stream_addr_ = 0;
  std::uint32_t noise_ = 0x2545F491;

  std::map<BoardFamily, std::vector<BoardArea>> descriptions_;
  std::filesystem::path state_file_;
  std::set<BoardFamily> stored_families_;  // the chips the state file held
  mutable bool changed_ = false;
};

}  // namespace zembrix
