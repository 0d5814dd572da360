// Packing and unpacking of history byte strings.
#include "image/packed_bytes.h"

#include <algorithm>
#include <cstring>

namespace zembrix {
namespace {

// Shorter repeats stay literal: a piece costs more than the bytes it would save.
constexpr std::size_t kMinRun = 32;

}  // namespace

PackedBytes::PackedBytes(const PageStore& store, std::size_t first, std::size_t count) {
  store.Read(first, count,
             [&](std::size_t, const std::uint8_t* data, std::size_t length, bool) { Append(data, length); });
  Finish();
}

void PackedBytes::Append(const std::uint8_t* data, std::size_t size) {
  size_ += size;
  std::size_t i = 0;
  while (i < size) {
    const std::uint8_t value = data[i];
    std::size_t j = i + 1;
    while (j < size && data[j] == value) ++j;
    AddRepeat(value, j - i);
    i = j;
  }
}

void PackedBytes::AddRepeat(std::uint8_t value, std::size_t length) {
  if (open_length_ != 0 && value == open_value_) {
    open_length_ += length;
    return;
  }
  CloseRepeat();
  open_value_ = value;
  open_length_ = length;
}

void PackedBytes::CloseRepeat() {
  if (open_length_ >= kMinRun) {
    FlushLiteral();
    pieces_.push_back({open_length_, 0, open_value_, true});
  } else {
    literals_.insert(literals_.end(), open_length_, open_value_);
  }
  open_length_ = 0;
}

void PackedBytes::FlushLiteral() {
  if (literals_.size() == literal_start_) return;
  pieces_.push_back({literals_.size() - literal_start_, literal_start_, 0, false});
  literal_start_ = literals_.size();
}

void PackedBytes::Finish() {
  CloseRepeat();
  FlushLiteral();
  literals_.shrink_to_fit();
  pieces_.shrink_to_fit();
}

std::size_t PackedBytes::MemoryBytes() const {
  return sizeof(*this) + literals_.capacity() + pieces_.capacity() * sizeof(Piece);
}

void PackedBytes::UnpackTo(PageStore& store, std::size_t first) const {
  for (const Piece& piece : pieces_) {
    if (piece.run) {
      store.Write(first, piece.length, [&](std::size_t, std::uint8_t* out, std::size_t length) {
        std::memset(out, piece.value, length);
      });
    } else {
      store.CopyIn(first, literals_.data() + piece.literal_offset, piece.length);
    }
    first += piece.length;
  }
}

bool PackedBytes::Equals(const PageStore& store, std::size_t first) const {
  for (const Piece& piece : pieces_) {
    const bool same = store.ReadWhile(
        first, piece.length, [&](std::size_t at, const std::uint8_t* data, std::size_t length) {
          if (piece.run)
            return std::all_of(data, data + length, [&](std::uint8_t b) { return b == piece.value; });
          return std::memcmp(data, literals_.data() + piece.literal_offset + (at - first), length) == 0;
        });
    if (!same) return false;
    first += piece.length;
  }
  return true;
}

}  // namespace zembrix
