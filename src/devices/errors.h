// Exceptions the device framework raises; each carries the text the user sees.
#pragma once

#include <stdexcept>
#include <string>

// ERangeError ("Range check error") is shared with number entry: a width above 16, an address above 0xFFFF
// or a buffer index past its end is the same range check the user knows from the fields.
#include "image/conversion_errors.h"
#include "text/translate.h"

namespace zembrix {

// A failed exchange with the programmer or a chip ("Is not answer from programmer!", ...), and any other
// failure of a device routine or of reading a device description.
class EDeviceError : public std::runtime_error {
 public:
  // A text that is one of the program's messages shows in the user's language.
  explicit EDeviceError(const std::string& text) : std::runtime_error(Tr(text.c_str())) {}
  explicit EDeviceError(const char* text) : std::runtime_error(Tr(text)) {}
};

inline constexpr const char* kNotAnswer = TrMark("Is not answer from programmer!");
inline constexpr const char* kNotValidAnswer = TrMark("Is not valid answer from programmer!");

}  // namespace zembrix
