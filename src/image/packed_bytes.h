// A byte string kept compactly for the edit history: stretches of one repeated value are kept as a count
// and the value, everything else as the bytes themselves. An erased or filled area therefore costs a few
// bytes however long it is, and random data costs about its own length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/page_store.h"

namespace zembrix {

class PackedBytes {
 public:
  PackedBytes() = default;
  // The bytes first .. first + count - 1 of a store.
  PackedBytes(const PageStore& store, std::size_t first, std::size_t count);

  // The unpacked length.
  std::size_t size() const { return size_; }
  // What this object holds in memory, for the history's limit.
  std::size_t MemoryBytes() const;
  // Writes the size() bytes into the store from `first`.
  void UnpackTo(PageStore& store, std::size_t first) const;
  // Whether the size() bytes of the store from `first` equal the packed ones.
  bool Equals(const PageStore& store, std::size_t first) const;

 private:
  // Adds bytes at the end, then ends the packing (pieces of one value may run across the calls).
  void Append(const std::uint8_t* data, std::size_t size);
  void Finish();
  void AddRepeat(std::uint8_t value, std::size_t length);
  void CloseRepeat();
  void FlushLiteral();

  struct Piece {
    std::size_t length;
    std::size_t literal_offset;  // into literals_, for literal pieces
    std::uint8_t value;          // for runs
    bool run;
  };
  std::vector<Piece> pieces_;
  std::vector<std::uint8_t> literals_;
  std::size_t size_ = 0;
  // While packing: the repeat still open at the end, and where the literal bytes not yet in a piece start.
  std::uint8_t open_value_ = 0;
  std::size_t open_length_ = 0;
  std::size_t literal_start_ = 0;
};

}  // namespace zembrix
