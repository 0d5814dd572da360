// Listings and JSON of the device commands.
#include "cli/device_reports.h"

#include <cstdio>
#include <iostream>

#include "cli/json_text.h"
#include "devices/description.h"
#include "devices/errors.h"
#include "devices/operation_runner.h"
#include "devices/parameters.h"
#include "files/file_errors.h"

namespace zembrix {
namespace {

DeviceDescription Describe(const LoadedCatalogue& loaded, const std::string& name) {
  const MenuEntry* entry = FindMenuEntry(loaded.menu, name);
  if (entry == nullptr || !entry->IsDevice) throw EUsageError("Unknown device: " + name);
  DeviceDescription description;
  if (const auto error = ReadDescription(loaded.catalogue, name, description))
    throw EDeviceError("Chip " + name + " " + error->key + ": " + error->message);
  return description;
}

}  // namespace

void PrintParams(const LoadedCatalogue& loaded, const std::string& device, bool json) {
  const DeviceDescription description = Describe(loaded, device);
  const TNodesData& nodes = description.Nodes;
  JsonWriter out;
  out.BeginObject().Key("device").Value(device).Key("parameters").BeginArray();
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const TNodeData& node = nodes[i];
    if (!node.IsParameter()) continue;
    const auto param = static_cast<std::int32_t>(i);
    const bool text = IsTextParameter(nodes, param);
    const std::vector<std::int32_t> choices = ChoicesOf(nodes, param);
    if (json) {
      out.BeginObject()
          .Key("key")
          .Value(node.Key)
          .Key("caption")
          .Value(node.Caption)
          .Key("area")
          .Value(node.Area);
      out.Key("text").Value(text).Key("choices").BeginArray();
      for (const std::int32_t c : choices) out.Value(nodes[static_cast<std::size_t>(c)].Text);
      out.EndArray().Key("selected");
      if (node.Selected >= 0)
        out.Value(nodes[static_cast<std::size_t>(node.Selected)].Text);
      else
        out.Value("");
      out.EndObject();
      continue;
    }
    std::cout << node.Key << '\t' << node.Caption << '\t' << node.Area << (text ? "\ttext" : "") << '\n';
    for (std::size_t k = 0; k < choices.size(); ++k)
      std::cout << '\t' << (choices[k] == node.Selected ? "*" : "") << k + 1 << '\t'
                << nodes[static_cast<std::size_t>(choices[k])].Text << '\n';
  }
  out.EndArray().EndObject();
  if (json) std::cout << out.Text() << '\n';
}

void PrintDevicesJson(const LoadedCatalogue& loaded) {
  JsonWriter out;
  out.BeginArray();
  for (const MenuListing& item : ListDeviceEntries(loaded.menu)) {
    out.BeginObject().Key("name").Value(item.entry->Name).Key("caption").Value(item.entry->Caption);
    out.Key("class").Value(item.entry->InitClass).Key("menu").Value(item.path).EndObject();
  }
  out.EndArray();
  std::cout << out.Text() << '\n';
}

std::int64_t AreaBytes(const TAreaData& area) {
  const std::int64_t cells = std::int64_t{area.EndAddr} - area.StartAddr + 1;
  return cells < 0 ? 0 : cells * ((area.Width + 7) / 8);
}

std::string OperationReportJson(const OperationReport& report) {
  JsonWriter out;
  out.BeginObject().Key("operation").Value(report.operation).Key("device").Value(report.device);
  out.Key("result").Value(report.result);
  out.Key("areas").BeginArray();
  std::int64_t total = 0;
  for (const TAreaData& area : report.areas) {
    out.BeginObject().Key("type").Value(area.AreaType).Key("caption").Value(area.Caption);
    out.Key("bytes").Value(AreaBytes(area)).EndObject();
    total += AreaBytes(area);
  }
  out.EndArray().Key("bytes").Value(total).Key("seconds").Value(report.seconds);
  out.Key("differences").Strings(report.differences);
  if (!report.parameters.empty()) out.Key("parameters").Strings(report.parameters);
  if (!report.error.empty()) out.Key("error").Value(report.error);
  out.Key("port").Value(report.port).Key("signature").Value(report.signature);
  out.EndObject();
  return out.Text();
}

}  // namespace zembrix
