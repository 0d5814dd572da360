// Packing and unpacking of history byte strings.
#include "image/packed_bytes.h"

#include <algorithm>
#include <cstring>

namespace zembrix {
namespace {

// Shorter repeats stay literal: a piece costs more than the bytes it would save.
constexpr std::size_t kMinRun = 32;

}  // namespace

PackedBytes::PackedBytes(const std::uint8_t* data, std::size_t size) : size_(size) {
  std::size_t i = 0;
  std::size_t literal_start = 0;
  auto flush_literal = [&](std::size_t end) {
    if (end == literal_start) return;
    pieces_.push_back({end - literal_start, literals_.size(), 0, false});
    literals_.insert(literals_.end(), data + literal_start, data + end);
  };
  while (i < size) {
    const std::uint8_t value = data[i];
    std::size_t j = i + 1;
    while (j < size && data[j] == value) ++j;
    if (j - i >= kMinRun) {
      flush_literal(i);
      pieces_.push_back({j - i, 0, value, true});
      literal_start = j;
    }
    i = j;
  }
  flush_literal(size);
  literals_.shrink_to_fit();
  pieces_.shrink_to_fit();
}

std::size_t PackedBytes::MemoryBytes() const {
  return sizeof(*this) + literals_.capacity() + pieces_.capacity() * sizeof(Piece);
}

void PackedBytes::UnpackTo(std::uint8_t* out) const {
  for (const Piece& piece : pieces_) {
    if (piece.run)
      std::memset(out, piece.value, piece.length);
    else
      std::memcpy(out, literals_.data() + piece.literal_offset, piece.length);
    out += piece.length;
  }
}

bool PackedBytes::Equals(const std::uint8_t* data) const {
  for (const Piece& piece : pieces_) {
    if (piece.run) {
      if (std::any_of(data, data + piece.length, [&](std::uint8_t b) { return b != piece.value; }))
        return false;
    } else if (std::memcmp(data, literals_.data() + piece.literal_offset, piece.length) != 0) {
      return false;
    }
    data += piece.length;
  }
  return true;
}

}  // namespace zembrix
