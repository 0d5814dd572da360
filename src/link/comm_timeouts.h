// The port's five time-outs in milliseconds, with the rules a read or a write derives its limits from.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zembrix {

inline constexpr std::uint32_t kMaxDword = 0xFFFFFFFFu;

struct CommTimeouts {
  std::uint32_t read_interval = kMaxDword;  // longest gap between two received bytes
  std::uint32_t read_multiplier = 0;        // per requested byte
  std::uint32_t read_constant = 0;          // plus this, for the whole read
  std::uint32_t write_multiplier = 0;
  std::uint32_t write_constant = 0;
  bool operator==(const CommTimeouts&) const = default;

  // Interval "no limit" with both totals zero: a read returns at once with whatever is queued.
  bool ReadReturnsAtOnce() const {
    return read_interval == kMaxDword && read_multiplier == 0 && read_constant == 0;
  }
  // Interval and multiplier "no limit" with a constant: a read returns at once when bytes are queued,
  // else with the first byte that arrives within the constant.
  bool ReadWaitsForFirstByte() const {
    return read_interval == kMaxDword && read_multiplier == kMaxDword && read_constant > 0 &&
           read_constant < kMaxDword;
  }
  // Limit of a whole read or write of count bytes in ms; 0 means none.
  std::uint64_t ReadTotalMs(std::size_t count) const {
    return static_cast<std::uint64_t>(read_multiplier) * count + read_constant;
  }
  std::uint64_t WriteTotalMs(std::size_t count) const {
    return static_cast<std::uint64_t>(write_multiplier) * count + write_constant;
  }
  // Gap limit between bytes in ms; 0 means none.
  std::uint32_t IntervalMs() const { return read_interval == kMaxDword ? 0 : read_interval; }
};

}  // namespace zembrix
