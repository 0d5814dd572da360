// A byte string kept compactly for the edit history: stretches of one repeated value are kept as a count
// and the value, everything else as the bytes themselves. An erased or filled area therefore costs a few
// bytes however long it is, and random data costs about its own length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zembrix {

class PackedBytes {
 public:
  PackedBytes() = default;
  PackedBytes(const std::uint8_t* data, std::size_t size);

  // The unpacked length.
  std::size_t size() const { return size_; }
  // What this object holds in memory, for the history's limit.
  std::size_t MemoryBytes() const;
  // Writes the size() bytes to out.
  void UnpackTo(std::uint8_t* out) const;
  // Whether the size() bytes at data equal the packed ones.
  bool Equals(const std::uint8_t* data) const;

 private:
  struct Piece {
    std::size_t length;
    std::size_t literal_offset;  // into literals_, for literal pieces
    std::uint8_t value;          // for runs
    bool run;
  };
  std::vector<Piece> pieces_;
  std::vector<std::uint8_t> literals_;
  std::size_t size_ = 0;
};

}  // namespace zembrix
