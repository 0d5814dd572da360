// Exceptions the device framework raises; each carries the text the user sees.
#pragma once

#include <stdexcept>
#include <string>

namespace zembrix {

// A value outside its allowed range (a width above 16, an address above 0xFFFF, a buffer index past its
// end). The text is the one the user knows from the platform's range checks.
class ERangeError : public std::out_of_range {
 public:
  ERangeError() : std::out_of_range("Range check error") {}
  explicit ERangeError(const std::string& text) : std::out_of_range(text) {}
};

// A failed exchange with the programmer or a chip ("Is not answer from programmer!", ...), and any other
// failure of a device routine or of reading a device description.
class EDeviceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr const char* kNotAnswer = "Is not answer from programmer!";
inline constexpr const char* kNotValidAnswer = "Is not valid answer from programmer!";

}  // namespace zembrix
