// What the device commands print for people and for scripts: the parameter listing of `params`, the
// JSON forms of `devices`, `params` and of an operation's result, and the wire trace's destination.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "devices/device_core.h"
#include "devices/device_menu.h"
#include "link/trace_log.h"

namespace zembrix {

// `params`: every parameter of the device with its key, caption, area, its choices and which one is
// selected; as text (a parameter line "KEY<tab>Caption<tab>AREA", a text parameter ends in "<tab>text",
// then one line per choice: "<tab>N<tab>choice", the selected one marked "*" before its number) or as JSON.
void PrintParams(const LoadedCatalogue& loaded, const std::string& device, bool json);

// `devices --json`: an array of {name, caption, class, menu}.
void PrintDevicesJson(const LoadedCatalogue& loaded);

// The result of one device command for --json.
struct OperationReport {
  std::string operation;
  std::string device;
  std::string port;
  std::string signature;  // what the chip answered, when it was asked; empty: not known
  std::vector<TAreaData> areas;
  double seconds = 0;
  std::string result;  // "ok", "differences" or "failed"
  std::vector<std::string> differences;
  std::vector<std::string> parameters;  // after a read
  std::string error;
};
std::string OperationReportJson(const OperationReport& report);

// The bytes an area's transfer carries: its cells times ⌈Width ÷ 8⌉.
std::int64_t AreaBytes(const TAreaData& area);

}  // namespace zembrix
