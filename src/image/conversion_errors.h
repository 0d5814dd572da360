// Typed errors of number entry: the texts are the ones the user sees, so windows and the command line
// show what() unchanged.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace zembrix {

// A text that is not an integer: "'<text>' is not a valid integer value", quoting the converted text.
class EConvertError : public std::runtime_error {
 public:
  explicit EConvertError(std::string_view converted_text)
      : std::runtime_error("'" + std::string(converted_text) + "' is not a valid integer value") {}
};

// A number outside what its destination holds: "Range check error".
class ERangeError : public std::runtime_error {
 public:
  ERangeError() : std::runtime_error("Range check error") {}
};

// A refused range of the range fields or "Update grid range": "Value Begin > End !" or
// "Value out of range!".
class ERangeFieldError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace zembrix
