// The exceptions of the serial link. Each carries the text the user sees; EAbort is the silent abort that
// ends a command (or a transport thread's routine) without a message of its own.
#pragma once

#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>

#include "text/translate.h"

namespace zembrix {

// A failure of the serial port component. The message is the text followed by " (Error: %d) " filled with
// the code; ErrorCode holds the code (-1 for the component's own refusals, else the system's errno).
class ECommError : public std::runtime_error {
 public:
  ECommError(const std::string& text, int error_code);
  // The same, with a line of advice appended after the coded message (e.g. how to gain access).
  ECommError(const std::string& text, int error_code, const std::string& advice);
  int ErrorCode() const { return error_code_; }

 private:
  int error_code_;
};

// A failure of a transfer on the transport thread. Constructed with a code, its message is
// "Error code: %d"; constructed with a message, its ErrorCode is 0.
class ESendThreadError : public std::runtime_error {
 public:
  explicit ESendThreadError(int error_code);
  explicit ESendThreadError(const std::string& message);
  int ErrorCode() const { return error_code_; }

 private:
  int error_code_ = 0;
};

// The silent abort: stops a command without a message box; on the transport thread its text is shown like
// any other escaped exception.
class EAbort : public std::runtime_error {
 public:
  EAbort() : std::runtime_error(Tr(kMessage)) {}
  static constexpr const char* kMessage = TrMark("Operation aborted");
};

// A 32-bit signed product that does not fit (the port time-outs).
class EIntOverflow : public std::overflow_error {
 public:
  EIntOverflow() : std::overflow_error("Arithmetic overflow") {}
};

bool IsSilentAbort(const std::exception& error);

// The component's messages.
inline constexpr const char* kPortAlreadyAssigned = TrMark("Port already assigned (open)");
inline constexpr const char* kErrorAccessingDevice = TrMark("Error accessing specified device");
inline constexpr const char* kInvalidDeviceHandle = TrMark("Invalid device handle, access denied");
inline constexpr const char* kErrorUpdatingTimeouts = TrMark("Error updating CommTimeouts");
inline constexpr const char* kErrorUpdatingDcb = TrMark("Error updating DataControlBlock");
inline constexpr const char* kErrorInitializingBuffers = TrMark("Error initializing Read/Write Buffers");
inline constexpr const char* kPortNotOpen = TrMark("Port not open, unable to complete operation");
inline constexpr const char* kEscapeFunctionFailure = TrMark("EscapeCommFunction failure");

// printf-style message with one integer, as the transfer errors are written ("ReadFile error: %d").
std::string FormatWithCode(const char* format, int code);

}  // namespace zembrix
