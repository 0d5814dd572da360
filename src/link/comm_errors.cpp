// Messages of the serial link's exceptions.
#include "link/comm_errors.h"

#include <cstdio>

namespace zembrix {

std::string FormatWithCode(const char* format, int code) {
  char text[256];
  // The formats are literals of this program, so their translations keep the one %d.
  std::snprintf(text, sizeof text, Tr(format), code);
  return text;
}

ECommError::ECommError(const std::string& text, int error_code)
    : std::runtime_error(Tr(text.c_str()) + FormatWithCode(" (Error: %d) ", error_code)),
      error_code_(error_code) {}

ECommError::ECommError(const std::string& text, int error_code, const std::string& advice)
    : std::runtime_error(Tr(text.c_str()) + FormatWithCode(" (Error: %d) ", error_code) +
                         (advice.empty() ? "" : "\n" + advice)),
      error_code_(error_code) {}

ESendThreadError::ESendThreadError(int error_code)
    : std::runtime_error(FormatWithCode("Error code: %d", error_code)), error_code_(error_code) {}

ESendThreadError::ESendThreadError(const std::string& message) : std::runtime_error(message) {}

bool IsSilentAbort(const std::exception& error) {
  return dynamic_cast<const EAbort*>(&error) != nullptr;
}

}  // namespace zembrix
