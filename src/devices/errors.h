// Exceptions the device framework raises; each carries the text the user sees.
#pragma once

#include <stdexcept>
#include <string>

// ERangeError ("Range check error") is shared with number entry: a width above 16, an address above 0xFFFF
// or a buffer index past its end is the same range check the user knows from the fields.
#include "image/conversion_errors.h"

namespace zembrix {

// A failed exchange with the programmer or a chip ("Is not answer from programmer!", ...), and any other
// failure of a device routine or of reading a device description.
class EDeviceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr const char* kNotAnswer = "Is not answer from programmer!";
inline constexpr const char* kNotValidAnswer = "Is not valid answer from programmer!";

}  // namespace zembrix
