// One Intel HEX record: decoding and checking a line, building data and address lines, hex digits.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "text/hex_digits.h"
#include "text/translate.h"

namespace zembrix {

// What a line of a HEX file means to the loader.
enum class HexRecordKind {
  kIgnored,      // not a record (empty, or not starting with ':'), or a start address (03, 05)
  kData,         // 00: `count` data bytes at `address`
  kEnd,          // 01: end of file; later lines are still read
  kSegmentBase,  // 02: following records are based at `base` = value x 16
  kLinearBase,   // 04: following records are based at `base` = value x 65536
};

struct HexRecord {
  HexRecordKind kind = HexRecordKind::kIgnored;
  std::uint8_t count = 0;     // data bytes of a data record
  std::uint16_t address = 0;  // the 16-bit address field
  std::uint32_t base = 0;     // the new base of a 02 or 04 record
};

// The texts of the three line errors, as the user knows them.
inline constexpr std::string_view kHexAddressError =
    TrMark("Невозможна конвертация адресной части HEX строки:\r\n");
inline constexpr std::string_view kHexDataError = TrMark("Невозможна конвертация данных HEX строки:\r\n");
inline constexpr std::string_view kHexChecksumError =
    TrMark("Несовпадение контрольной суммы в HEX строке:\r\n");

// Decodes one line (without its line end) and checks it; the data bytes of a data record go to `data`.
// `line_number` (from 1) names the line in the errors that have no fixed text. Checksum digits are compared
// by value, so lower-case digits are accepted. Raises EHexFormatError for a malformed record.
HexRecord ParseHexLine(std::string_view line, std::size_t line_number, std::array<std::uint8_t, 256>& data);

// A data record of `count` bytes of `store` from `offset`, with the 16-bit `address`, ended by CR.
std::string MakeHexDataRecord(std::size_t count, std::uint16_t address, std::size_t offset,
                              const std::uint8_t* store);

// An extended linear address record for `upper`, ended by CR LF.
std::string MakeHexAddrRecord(std::uint16_t upper);

// The end record, written last with no line end.
inline constexpr std::string_view kHexEndRecord = ":00000001FF";

// Eight hex digits (four bytes, first digit most significant) at once, in the lanes of one 64-bit word;
// false when any of them is not a hex digit. The bytes come out in text order.
inline bool DecodeEightDigits(const unsigned char* text, std::uint32_t& bytes) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  std::uint64_t x;
  std::memcpy(&x, text, 8);
  if constexpr (std::endian::native != std::endian::little) x = __builtin_bswap64(x);
  if (x & kHigh) return false;
  // For 7-bit lanes, adding 0x80 - n sets a lane's top bit exactly when the lane is at least n.
  const auto at_least = [](std::uint64_t v, unsigned n) { return (v + (0x80 - n) * kOnes) & kHigh; };
  const std::uint64_t lower = x | 0x20 * kOnes;
  const std::uint64_t digit = at_least(x, '0') & ~at_least(x, '9' + 1);
  const std::uint64_t letter = at_least(lower, 'a') & ~at_least(lower, 'f' + 1);
  if ((digit | letter) != kHigh) return false;
  // Digit value: the low nibble, plus 9 for letters (their bit 6 is set).
  const std::uint64_t nibbles = (x & 0x0F * kOnes) + ((x >> 6) & kOnes) * 9;
  // Pair the lanes (high nibble first in text order), then pack the four pair bytes together.
  std::uint64_t pairs = ((nibbles << 4) | (nibbles >> 8)) & 0x00FF00FF00FF00FFull;
  pairs = (pairs | (pairs >> 8)) & 0x0000FFFF0000FFFFull;
  pairs = (pairs | (pairs >> 16)) & 0xFFFFFFFFull;
  bytes = static_cast<std::uint32_t>(pairs);
  if constexpr (std::endian::native != std::endian::little) bytes = __builtin_bswap32(bytes);
  return true;
}

#if defined(__SSE2__)
// Sixteen hex digits of one vector as the values of its eight byte pairs (one per 16-bit lane); false when
// any of them is not a hex digit. The same rule as DecodeEightDigits, lane-parallel.
inline bool DecodeSixteenDigits(const unsigned char* text, __m128i& pairs) {
  const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
  const __m128i digit = _mm_sub_epi8(chars, _mm_set1_epi8('0'));
  const __m128i letter = _mm_sub_epi8(_mm_or_si128(chars, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
  // Unsigned "at most n": the lane is its own minimum with n.
  const __m128i is_digit = _mm_cmpeq_epi8(_mm_min_epu8(digit, _mm_set1_epi8(9)), digit);
  const __m128i is_letter = _mm_cmpeq_epi8(_mm_min_epu8(letter, _mm_set1_epi8(5)), letter);
  if (_mm_movemask_epi8(_mm_or_si128(is_digit, is_letter)) != 0xFFFF) return false;
  const __m128i nibbles = _mm_or_si128(_mm_and_si128(is_digit, digit),
                                       _mm_andnot_si128(is_digit, _mm_add_epi8(letter, _mm_set1_epi8(10))));
  // Text order puts the high nibble in the low byte of each lane.
  pairs = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(nibbles, _mm_set1_epi16(0x00FF)), 4),
                       _mm_srli_epi16(nibbles, 8));
  return true;
}
#endif

// `count` bytes (at most a record's 255) from 2 x `count` hex digits into `out`, adding each byte to `sum`;
// false when a character is not a hex digit (then `out` and `sum` hold some of the bytes). Sixteen bytes at
// a time where the machine has vectors, then eight digits at a time, then one byte at a time.
[[gnu::always_inline]] inline bool DecodeHexBytes(const unsigned char* text, std::size_t count,
                                                  std::uint8_t* out, unsigned& sum) {
  std::size_t i = 0;
#if defined(__SSE2__)
  __m128i sums = _mm_setzero_si128();
  for (; i + 16 <= count; i += 16) {
    __m128i low, high;
    if (!DecodeSixteenDigits(text + 2 * i, low) || !DecodeSixteenDigits(text + 2 * i + 16, high))
      return false;
    const __m128i bytes = _mm_packus_epi16(low, high);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), bytes);
    sums = _mm_add_epi64(sums, _mm_sad_epu8(bytes, _mm_setzero_si128()));
  }
  sum += static_cast<unsigned>(_mm_cvtsi128_si32(sums)) +
         static_cast<unsigned>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
#endif
  std::uint32_t lanes = 0;  // two 16-bit sums, which 255 bytes cannot overflow
  for (; i + 4 <= count; i += 4) {
    std::uint32_t four;
    if (!DecodeEightDigits(text + 2 * i, four)) return false;
    std::memcpy(out + i, &four, 4);
    lanes += (four & 0x00FF00FFu) + ((four >> 8) & 0x00FF00FFu);
  }
  sum += (lanes & 0xFFFFu) + (lanes >> 16);
  for (; i < count; ++i) {
    const int high = kHexDigitValue[text[2 * i]];
    const int low = kHexDigitValue[text[2 * i + 1]];
    if ((high | low) < 0) return false;
    out[i] = static_cast<std::uint8_t>(high << 4 | low);
    sum += out[i];
  }
  return true;
}

// `count` bytes as 2 x `count` upper-case hex digits at `out`, adding each byte to `sum`; returns the end.
// Sixteen bytes at a time where the machine has vectors.
[[gnu::always_inline]] inline char* EncodeHexBytes(const std::uint8_t* bytes, std::size_t count, char* out,
                                                   unsigned& sum) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const auto digits = [](__m128i nibbles) {
    // '0' + n, and 7 more for the letters A to F.
    const __m128i letters = _mm_and_si128(_mm_cmpgt_epi8(nibbles, _mm_set1_epi8(9)), _mm_set1_epi8(7));
    return _mm_add_epi8(_mm_add_epi8(nibbles, _mm_set1_epi8('0')), letters);
  };
  __m128i sums = _mm_setzero_si128();
  for (; i + 16 <= count; i += 16) {
    const __m128i values = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    const __m128i high = _mm_and_si128(_mm_srli_epi16(values, 4), _mm_set1_epi8(0x0F));
    const __m128i low = _mm_and_si128(values, _mm_set1_epi8(0x0F));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), digits(_mm_unpacklo_epi8(high, low)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i + 16), digits(_mm_unpackhi_epi8(high, low)));
    sums = _mm_add_epi64(sums, _mm_sad_epu8(values, _mm_setzero_si128()));
  }
  sum += static_cast<unsigned>(_mm_cvtsi128_si32(sums)) +
         static_cast<unsigned>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
#endif
  for (; i < count; ++i) {
    out[2 * i] = kUpperHexDigits[bytes[i] >> 4];
    out[2 * i + 1] = kUpperHexDigits[bytes[i] & 15];
    sum += bytes[i];
  }
  return out + 2 * count;
}

}  // namespace zembrix
