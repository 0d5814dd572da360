// ELF load: libelf reads the program headers and hands out each segment's file bytes.
#include "files/elf_file.h"

#include <gelf.h>
#include <libelf.h>

#include <algorithm>
#include <memory>

#include "files/file_errors.h"
#include "files/file_reading.h"
#include "files/record_image.h"
#include "text/translate.h"

namespace zembrix {
namespace {

constexpr std::uint64_t kAvrDataSpace = 0x800000;
constexpr std::uint64_t kAvrEepromSpace = 0x810000;
constexpr std::uint64_t kAvrFuseSpace = 0x820000;

struct ElfEnd {
  void operator()(Elf* elf) const { elf_end(elf); }
};
using ElfHandle = std::unique_ptr<Elf, ElfEnd>;

[[noreturn]] void Fail(const std::string& name, const std::string& what) {
  throw EFileFormatError(TrFormat("ELF file \"%s\": %s", {name, what}));
}

void LoadFromElf(Elf* elf, const std::string& name, MemoryImage& image, bool swap, ElfMemory memory,
                 std::int64_t start_count) {
  if (elf == nullptr || elf_kind(elf) != ELF_K_ELF) Fail(name, Tr("not an ELF file"));
  GElf_Ehdr header;
  if (gelf_getehdr(elf, &header) == nullptr) Fail(name, elf_errmsg(-1));
  const bool avr = header.e_machine == EM_AVR;
  std::size_t segments = 0;
  if (elf_getphdrnum(elf, &segments) != 0) Fail(name, elf_errmsg(-1));

  RecordImageBuilder builder(image, swap, start_count);
  bool found = false;
  for (std::size_t i = 0; i < segments; ++i) {
    GElf_Phdr segment;
    if (gelf_getphdr(elf, static_cast<int>(i), &segment) == nullptr) Fail(name, elf_errmsg(-1));
    if (segment.p_type != PT_LOAD || segment.p_filesz == 0) continue;
    std::uint64_t address = segment.p_paddr;
    if (avr) {
      const bool in_eeprom = address >= kAvrEepromSpace && address < kAvrFuseSpace;
      if (memory == ElfMemory::kEeprom ? !in_eeprom : address >= kAvrDataSpace) continue;
      if (in_eeprom) address -= kAvrEepromSpace;
    } else if (memory == ElfMemory::kEeprom) {
      continue;
    }
    Elf_Data* data = elf_getdata_rawchunk(elf, static_cast<off_t>(segment.p_offset),
                                          static_cast<std::size_t>(segment.p_filesz), ELF_T_BYTE);
    if (data == nullptr || data->d_buf == nullptr)
      Fail(name, TrFormat("segment %s lies outside the file", {std::to_string(i)}));
    builder.Place(static_cast<std::int64_t>(address), static_cast<const std::uint8_t*>(data->d_buf),
                  data->d_size);
    found = true;
  }
  if (!found) Fail(name, memory == ElfMemory::kEeprom ? Tr("no EEPROM data") : Tr("no loadable data"));
  builder.Finish(image);
}

void LoadFromBytes(std::string_view bytes, const std::string& name, MemoryImage& image, bool swap,
                   ElfMemory memory, std::int64_t start_count) {
  // libelf does not write through a read-only image, but its interface takes a mutable pointer.
  std::string copy(bytes);
  const ElfHandle elf(elf_memory(copy.data(), copy.size()));
  LoadFromElf(elf.get(), name, image, swap, memory, start_count);
}

void StartLibelf() {
  static const bool started = elf_version(EV_CURRENT) != EV_NONE;
  if (!started) throw EFileFormatError(Tr("The ELF library cannot be used"));
}

}  // namespace

void LoadElfFile(const std::string& path, MemoryImage& image, bool swap, ElfMemory memory,
                 std::int64_t start_count) {
  StartLibelf();
  const UniqueFd file = OpenForReading(path);
  const std::int64_t size = RegularFileSize(file.Get(), path);
  if (size < 0) {
    // libelf reads at offsets; a stream is read whole first.
    std::string bytes;
    std::size_t got = 0;
    for (;;) {
      bytes.resize(std::max<std::size_t>(bytes.size() * 2, 1 << 16));
      got +=
          ReadUpTo(file.Get(), path, reinterpret_cast<std::uint8_t*>(bytes.data()) + got, bytes.size() - got);
      if (got < bytes.size()) break;
      if (got > (std::size_t{1} << 30)) Fail(path, Tr("longer than 1 GiB"));
    }
    bytes.resize(got);
    LoadFromBytes(bytes, path, image, swap, memory, start_count);
    return;
  }
  const ElfHandle elf(elf_begin(file.Get(), ELF_C_READ, nullptr));
  LoadFromElf(elf.get(), path, image, swap, memory, start_count);
}

void LoadElfBytes(std::string_view bytes, MemoryImage& image, bool swap, ElfMemory memory,
                  std::int64_t start_count) {
  StartLibelf();
  LoadFromBytes(bytes, std::string(kStandardStream), image, swap, memory, start_count);
}

}  // namespace zembrix
