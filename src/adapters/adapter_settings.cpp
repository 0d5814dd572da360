// Adapter kinds by name.
#include "adapters/adapter_settings.h"

namespace zembrix {

namespace {

struct KindName {
  IcpAdapterKind kind;
  std::string_view name;
};
constexpr KindName kKindNames[] = {
    {IcpAdapterKind::kLines, "lines"},
    {IcpAdapterKind::kArduinoIsp, "arduino-isp"},
};

}  // namespace

std::string_view AdapterKindName(IcpAdapterKind kind) {
  for (const KindName& k : kKindNames)
    if (k.kind == kind) return k.name;
  return {};
}

std::optional<IcpAdapterKind> AdapterKindFromName(std::string_view name) {
  for (const KindName& k : kKindNames)
    if (k.name == name) return k.kind;
  return std::nullopt;
}

}  // namespace zembrix
