// A serial device that writes everything passing through it to a trace: bytes each way, the output lines
// it sets and the input lines it reads. The port puts it around its backend when a trace is asked for.
#pragma once

#include <memory>

#include "link/serial_device.h"
#include "link/trace_log.h"

namespace zembrix {

std::unique_ptr<SerialDevice> MakeTracedDevice(std::unique_ptr<SerialDevice> inner,
                                               std::shared_ptr<TraceLog> trace);

}  // namespace zembrix
