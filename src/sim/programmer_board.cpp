// The simulated programmer board: line assembly with echo, the commands, the block and value writes,
// the fault switches and the state file.
#include "sim/programmer_board.h"

#include <cctype>
#include <cstdio>

#include "sim/board_command.h"
#include "sim/board_state.h"
#include "text/hex_digits.h"

namespace zembrix {

namespace {

constexpr std::uint8_t kEtx = 0x03;
constexpr std::uint32_t kPicDeviceIdAddress = 0x2006;
// Splits a run of hex digits into values of the given digit count; false for anything else.
bool SplitValues(const std::string& text, int digits, std::vector<std::uint16_t>& values) {
  if (text.empty() || text.size() % static_cast<std::size_t>(digits) != 0) return false;
  values.clear();
  for (std::size_t pos = 0; pos < text.size(); pos += static_cast<std::size_t>(digits)) {
    const auto value = ParseHexDigits(std::string_view(text).substr(pos, static_cast<std::size_t>(digits)),
                                      static_cast<std::size_t>(digits));
    if (!value) return false;
    values.push_back(static_cast<std::uint16_t>(*value));
  }
  return true;
}

constexpr BoardFamily kFamilies[] = {BoardFamily::kPic, BoardFamily::kAvr, BoardFamily::kEprom};

}  // namespace

std::optional<BoardFamily> FamilyOfCode(std::string_view family_code) {
  if (family_code == "S 2") return BoardFamily::kPic;
  if (family_code == "S 3") return BoardFamily::kAvr;
  if (family_code == "S 4") return BoardFamily::kEprom;
  return std::nullopt;
}

ProgrammerBoard::ProgrammerBoard(BoardFamily family) : family_(family) {
  for (BoardFamily each : kFamilies) chips_.emplace(each, MakeErasedChip(each));
}

ProgrammerBoard::~ProgrammerBoard() {
  try {
    if (!state_file_.empty() && changed_) SaveState();
  } catch (...) {
    // Nowhere left to report it; SaveState() before the end shows the failure.
  }
}

void ProgrammerBoard::Receive(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& reply) {
  std::lock_guard lock(mutex_);
  if (faults_.no_answer) return;
  if (!bytes.empty()) stream_ = Stream::kNone;
  for (std::uint8_t byte : bytes) ReceiveByte(byte, reply);
}

void ProgrammerBoard::Continue(std::vector<std::uint8_t>& reply) {
  std::lock_guard lock(mutex_);
  constexpr int kLinesAtOnce = 32;
  std::string out;
  if (stream_ == Stream::kLines) {
    for (int i = 0; i < kLinesAtOnce; ++i, stream_addr_ += 16) {
      AppendHex(out, stream_addr_ & 0xFFFF, 4);
      out += "=FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF\r\n";
    }
  } else if (stream_ == Stream::kNoise) {
    for (int i = 0; i < kLinesAtOnce * 40; ++i) {
      noise_ ^= noise_ << 13;
      noise_ ^= noise_ >> 17;
      noise_ ^= noise_ << 5;
      const auto c = static_cast<char>(noise_ & 0xFF);
      out += c == '>' ? '<' : c;
    }
  }
  reply.insert(reply.end(), out.begin(), out.end());
}

void ProgrammerBoard::ResetLine() {
  line_.clear();
  line_started_ = dropping_line_ = line_too_long_ = false;
  mode_ = Mode::kCommand;
  pending_high_ = -1;
}

void ProgrammerBoard::ReceiveByte(std::uint8_t byte, std::vector<std::uint8_t>& reply) {
  if (byte == kEtx) {
    // Attention: whatever was half received or half written is dropped, and the board introduces itself.
    ResetLine();
    const std::string text =
        "\r\n" + std::string(faults_.foreign_identification ? kForeignIdentification : kIdentification) +
        "\r\n>";
    reply.insert(reply.end(), text.begin(), text.end());
    return;
  }
  if (byte == '\n') return;  // a terminal's line ends; the board works on CR alone
  if (!line_started_) {
    line_started_ = true;
    if (faults_.drop_received_line > 0 && ++received_lines_since_fault_ == faults_.drop_received_line)
      dropping_line_ = true;
  }
  if (dropping_line_) {
    if (byte == '\r') {
      line_.clear();
      line_started_ = dropping_line_ = line_too_long_ = false;
    }
    return;
  }
  const bool first = line_.empty() && !line_too_long_;
  reply.push_back(faults_.wrong_echo && first ? static_cast<std::uint8_t>('?') : byte);
  if (byte == '\r') {
    EndOfLine(reply);
    return;
  }
  if (line_.size() + 1 < kMaxLineLength) {
    line_ += static_cast<char>(byte);
  } else {
    line_too_long_ = true;
  }
}

void ProgrammerBoard::EndOfLine(std::vector<std::uint8_t>& reply) {
  std::string line = std::move(line_);
  line_.clear();
  const bool too_long = line_too_long_;
  line_started_ = line_too_long_ = false;
  received_.push_back(line);
  if (received_.size() > kReceivedLinesKept) received_.pop_front();

  if (faults_.never_finishes) return;  // the chip hangs: nothing follows the echo
  std::string out;
  if (too_long) {
    Refuse("Line too long", out);
  } else if (mode_ == Mode::kBlockWrite) {
    TakeDataLine(line, out);
  } else if (mode_ == Mode::kValueWrite) {
    TakeValueLine(line, out);
  } else {
    RunCommand(line, out);
  }
  reply.insert(reply.end(), out.begin(), out.end());
}

void ProgrammerBoard::Prompt(char prompt, std::string& out) const {
  if (faults_.wrong_prompt) prompt = prompt == '>' ? '-' : '>';
  out += "\r\n";
  out += prompt;
}

void ProgrammerBoard::Refuse(std::string_view reason, std::string& out) {
  mode_ = Mode::kCommand;
  pending_high_ = -1;
  out += "\r\nError: ";
  out += reason;
  out += "\r\n!";
}

ChipOnBoard& ProgrammerBoard::Chip() {
  return chips_.at(family_);
}
const ChipOnBoard& ProgrammerBoard::ChipOf(BoardFamily family) const {
  return chips_.at(family);
}
ChipOnBoard& ProgrammerBoard::ChipOf(BoardFamily family) {
  return chips_.at(family);
}

void ProgrammerBoard::RunCommand(const std::string& line, std::string& out) {
  const auto parsed = ParseBoardCommand(line);
  if (const auto* reason = std::get_if<std::string>(&parsed)) {
    Refuse(*reason, out);
    return;
  }
  const BoardCommand& command = std::get<BoardCommand>(parsed);
  using Kind = BoardCommand::Kind;
  if (command.kind == Kind::kEmpty) {
    Prompt('>', out);
    return;
  }
  if (command.kind == Kind::kSelectFamily) {
    const auto family = static_cast<BoardFamily>(command.family);
    if (!chips_.contains(family)) {
      Refuse("No such family", out);
      return;
    }
    family_ = family;
    Prompt('>', out);
    return;
  }
  if (family_ == BoardFamily::kNone) {
    Refuse("No family selected (S 2, S 3 or S 4)", out);
    return;
  }
  ChipOnBoard& chip = Chip();

  if (command.kind == Kind::kErase) {
    if (family_ == BoardFamily::kEprom) {
      Refuse("An EPROM is erased by ultraviolet light", out);
      return;
    }
    EraseChip(chip, family_);
    changed_ = true;
    Prompt('>', out);
    return;
  }

  if (command.selector == 3) {
    if (command.kind != Kind::kRead) {
      Refuse("The signature cannot be written", out);
      return;
    }
    out += "\r\n";
    for (std::uint8_t byte : chip.signature) AppendHex(out, byte, 2);
    Prompt('>', out);
    return;
  }
  if (family_ == BoardFamily::kAvr && command.selector == 2) {
    if (command.kind == Kind::kRead) {
      out += "\r\n";
      AppendHex(out, chip.FuseLockByte(), 2);
      Prompt('>', out);
      return;
    }
    mode_ = Mode::kValueWrite;
    write_memory_ = BoardMemory::kConfig;
    write_first_ = command.first;
    write_last_ = command.last;
    Prompt('-', out);
    return;
  }

  if (family_ == BoardFamily::kPic && command.selector == 2 && command.kind == Kind::kRead &&
      command.first == kPicDeviceIdAddress && command.last == kPicDeviceIdAddress && pic_device_id_) {
    out += "\r\n";
    AppendHex(out, kPicDeviceIdAddress, 4);
    out += '=';
    AppendHex(out, *pic_device_id_ >> 8, 2);
    AppendHex(out, *pic_device_id_ & 0xFF, 2);
    out += "\r\n";
    out += faults_.wrong_prompt ? '-' : '>';
    return;
  }
  const auto memory = MemoryOfSelector(chip, family_, command.selector, command.first);
  if (!memory) {
    Refuse("No such memory", out);
    return;
  }
  if (!chip.memories.at(*memory).Covers(command.first, command.last)) {
    Refuse("Address out of range", out);
    return;
  }
  if (command.kind == Kind::kRead) {
    ReadBlock(*memory, command.first, command.last, out);
    return;
  }
  write_memory_ = *memory;
  write_first_ = write_next_ = command.first;
  write_last_ = command.last;
  pending_high_ = -1;
  mode_ = command.selector == 2 ? Mode::kValueWrite : Mode::kBlockWrite;
  Prompt('-', out);
}

void ProgrammerBoard::ReadBlock(BoardMemory memory, std::uint32_t first, std::uint32_t last,
                                std::string& out) {
  const BoardMemoryStore& store = Chip().memories.at(memory);
  const WireFormat format = ReadFormat(family_, memory, store.Width());
  const std::uint32_t cells_per_line = format.byte_pairs ? 8 : 16;
  out += "\r\n";
  if (faults_.noise_reply) {
    stream_ = Stream::kNoise;
    return;
  }
  for (std::uint32_t line_first = first; line_first <= last; line_first += cells_per_line) {
    const std::uint32_t line_last = std::min(last, line_first + cells_per_line - 1);
    ++sent_lines_since_fault_;
    if (faults_.drop_sent_line > 0 && sent_lines_since_fault_ == faults_.drop_sent_line) continue;
    const int copies =
        faults_.repeat_sent_line > 0 && sent_lines_since_fault_ == faults_.repeat_sent_line ? 2 : 1;
    for (int copy = 0; copy < copies; ++copy) {
      AppendHex(out, line_first, 4);
      out += '=';
      for (std::uint32_t addr = line_first; addr <= line_last; ++addr) {
        const std::uint16_t cell = store.Cell(addr);
        if (format.byte_pairs) {
          AppendHex(out, cell >> 8, 2);
          AppendHex(out, cell & 0xFF, 2);
        } else {
          AppendHex(out, cell, format.digits);
        }
      }
      out += "\r\n";
    }
    if (faults_.stalled_reply) return;
  }
  if (faults_.endless_reply) {
    stream_ = Stream::kLines;
    stream_addr_ = last + 1;
    return;
  }
  // The end marker follows the last line feed at once: the host takes it with that line.
  out += faults_.wrong_prompt ? '-' : '>';
}

void ProgrammerBoard::TakeDataLine(const std::string& line, std::string& out) {
  BoardMemoryStore& store = Chip().memories.at(write_memory_);
  const WireFormat format = WriteFormat(family_, write_memory_, store.Width());
  std::vector<std::uint16_t> values;
  if (!SplitValues(line, format.digits, values)) {
    Refuse("Bad data line", out);
    return;
  }
  const bool keep_zeros = ProgramsZerosOnly(family_, write_memory_);
  for (std::uint16_t value : values) {
    if (write_next_ > write_last_) {
      changed_ = true;
      Refuse("More values than cells", out);
      return;
    }
    if (!format.byte_pairs) {
      store.Program(write_next_++, value, keep_zeros);
    } else if (pending_high_ < 0) {
      pending_high_ = value & 0xFF;
    } else {
      store.Program(write_next_++, static_cast<std::uint16_t>(pending_high_ << 8 | (value & 0xFF)),
                    keep_zeros);
      pending_high_ = -1;
    }
  }
  changed_ = true;
  if (write_next_ > write_last_ && pending_high_ < 0) {
    mode_ = Mode::kCommand;
    Prompt('>', out);
  } else {
    Prompt('-', out);
  }
}

void ProgrammerBoard::TakeValueLine(const std::string& line, std::string& out) {
  ChipOnBoard& chip = Chip();
  std::vector<std::uint16_t> values;
  if (family_ == BoardFamily::kAvr) {
    // One lock or fuse value, two digits or more when the area's bits reach past a byte.
    if (line.size() > 4 || !SplitValues(line, static_cast<int>(line.size()), values)) {
      Refuse("Bad value line", out);
      return;
    }
    chip.fuse_lock_cells[write_first_] = values[0];
    if (line.size() > 2) {
      chip.fuse_word_cells.insert(write_first_);
    } else {
      chip.fuse_word_cells.erase(write_first_);
    }
  } else {
    BoardMemoryStore& store = chip.memories.at(write_memory_);
    if (!SplitValues(line, WriteFormat(family_, write_memory_, store.Width()).digits, values)) {
      Refuse("Bad value line", out);
      return;
    }
    if (values.size() > std::size_t{write_last_ - write_first_} + 1) {
      Refuse("More values than cells", out);
      return;
    }
    std::uint32_t addr = write_first_;
    for (std::uint16_t value : values) store.Program(addr++, value);
  }
  changed_ = true;
  mode_ = Mode::kCommand;
  Prompt('>', out);
}

BoardFamily ProgrammerBoard::Family() const {
  std::lock_guard lock(mutex_);
  return family_;
}

void ProgrammerBoard::SelectFamily(BoardFamily family) {
  std::lock_guard lock(mutex_);
  ResetLine();
  family_ = family;
}

void ProgrammerBoard::DescribeFamily(BoardFamily family, const std::vector<BoardArea>& areas) {
  std::lock_guard lock(mutex_);
  DescribeChip(ChipOf(family), family, areas);
  descriptions_[family] = areas;
}

std::uint16_t ProgrammerBoard::Cell(BoardFamily family, BoardMemory memory, std::uint32_t addr) const {
  std::lock_guard lock(mutex_);
  const ChipOnBoard& chip = ChipOf(family);
  const auto it = chip.memories.find(memory);
  return it == chip.memories.end() ? 0 : it->second.Cell(addr);
}

void ProgrammerBoard::SetCell(BoardFamily family, BoardMemory memory, std::uint32_t addr,
                              std::uint16_t value) {
  std::lock_guard lock(mutex_);
  ChipOnBoard& chip = ChipOf(family);
  chip.memories.try_emplace(memory).first->second.Program(addr, value);
  changed_ = true;
}

std::array<std::uint8_t, 3> ProgrammerBoard::Signature(BoardFamily family) const {
  std::lock_guard lock(mutex_);
  return ChipOf(family).signature;
}

void ProgrammerBoard::SetSignature(BoardFamily family, std::array<std::uint8_t, 3> signature) {
  std::lock_guard lock(mutex_);
  ChipOf(family).signature = signature;
  changed_ = true;
}

std::uint8_t ProgrammerBoard::FuseLockByte() const {
  std::lock_guard lock(mutex_);
  return ChipOf(BoardFamily::kAvr).FuseLockByte();
}

void ProgrammerBoard::SetFuseLockByte(std::uint8_t value) {
  std::lock_guard lock(mutex_);
  ChipOnBoard& chip = ChipOf(BoardFamily::kAvr);
  chip.fuse_lock_cells.clear();
  chip.fuse_word_cells.clear();
  chip.fuse_lock_base = value;
  changed_ = true;
}

std::optional<std::uint16_t> ProgrammerBoard::FuseLockValue(std::uint32_t first_addr) const {
  std::lock_guard lock(mutex_);
  const auto& cells = ChipOf(BoardFamily::kAvr).fuse_lock_cells;
  const auto it = cells.find(first_addr);
  if (it == cells.end()) return std::nullopt;
  return it->second;
}

void ProgrammerBoard::SetPicDeviceId(std::optional<std::uint16_t> id) {
  std::lock_guard lock(mutex_);
  pic_device_id_ = id;
}

BoardFaults ProgrammerBoard::Faults() const {
  std::lock_guard lock(mutex_);
  return faults_;
}

void ProgrammerBoard::SetFaults(const BoardFaults& faults) {
  std::lock_guard lock(mutex_);
  faults_ = faults;
  received_lines_since_fault_ = 0;
  sent_lines_since_fault_ = 0;
}

std::vector<std::string> ProgrammerBoard::ReceivedLines() const {
  std::lock_guard lock(mutex_);
  return {received_.begin(), received_.end()};
}

void ProgrammerBoard::AttachStateFile(const std::filesystem::path& path) {
  std::error_code error;
  if (std::filesystem::exists(path, error)) LoadState(path);
  std::lock_guard lock(mutex_);
  state_file_ = path;
}

void ProgrammerBoard::SaveState() const {
  std::filesystem::path path;
  {
    std::lock_guard lock(mutex_);
    path = state_file_;
  }
  if (path.empty()) return;
  SaveState(path);
}

void ProgrammerBoard::SaveState(const std::filesystem::path& path) const {
  std::lock_guard lock(mutex_);
  WriteStateFileAtomically(path, FormatBoardState(chips_));
  changed_ = false;
}

void ProgrammerBoard::LoadState(const std::filesystem::path& path) {
  BoardChips loaded = ParseBoardState(ReadStateFile(path));
  std::lock_guard lock(mutex_);
  stored_families_.clear();
  for (BoardFamily family : kFamilies) {
    if (loaded.contains(family)) stored_families_.insert(family);
    if (!loaded.contains(family)) loaded.emplace(family, MakeErasedChip(family));
    const auto it = descriptions_.find(family);
    if (it != descriptions_.end()) DescribeChip(loaded.at(family), family, it->second);
  }
  chips_ = std::move(loaded);
  ResetLine();  // a write in progress may point at a memory the loaded chip lacks
  changed_ = false;
}

bool ProgrammerBoard::ChipFromStateFile(BoardFamily family) const {
  std::lock_guard lock(mutex_);
  return stored_families_.contains(family);
}

bool ProgrammerBoard::StateChanged() const {
  std::lock_guard lock(mutex_);
  return changed_;
}

}  // namespace zembrix
