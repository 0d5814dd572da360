// Start-up and device-opening cost with a large catalogue: 300 generated devices (four areas and fifteen
// parameters of two to eight choices each, like a microcontroller entry), spread over three files.
// Targets: reading the catalogue and building the menu under 30 ms; opening one device under 20 ms.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "devices/device_classes.h"
#include "devices/device_menu.h"

namespace zembrix {
namespace {

constexpr int kDevices = 300;

std::string DeviceSection(int i) {
  std::string s = "[Chip DEV" + std::to_string(i) + "]\r\n";
  s += "Level1=Family" + std::to_string(i % 4) + "\r\nLevel2=Group" + std::to_string(i % 13) + "\r\n";
  s += "InitClass=BenchFamily\r\nItemCaption=Device " + std::to_string(i) + "\r\n";
  s += "Area_1_content=FLASH|Program memory\r\nArea_1_data=CODE,0,$FFF,16\r\n";
  s += "Area_2_content=EEPROM|Data memory\r\nArea_2_data=EEPROM,0,$1FF,8\r\n";
  s += "Area_3_content=LOCK|Lock bits\r\nArea_3_data=LOCKBITS,0,0,8\r\n";
  s += "Area_4_content=FUSES|Fuse bits\r\nArea_4_data=FUSES,0,0,8\r\n";
  for (int p = 1; p <= 15; ++p) {
    const std::string k = "Param_" + std::to_string(p);
    s += k + "_content=Parameter " + std::to_string(p) + "|P" + std::to_string(p) + "|FUSES\r\n" + k +
         "_icon=2\r\n";
    const int choices = 2 + p % 7;
    for (int c = 1; c <= choices; ++c) {
      const std::string ck = k + "_choice" + std::to_string(c);
      s += ck + "=Choice " + std::to_string(c) + " of parameter " + std::to_string(p) + "\r\n";
      s += ck + "_icon=" + std::to_string(c % 9) + "\r\n";
      s += ck + "_data=xxxx" + std::to_string(c % 2) + "xx" + std::to_string(p % 2) + ",xxxxxxx1,1,2,3\r\n";
    }
  }
  return s;
}

const std::filesystem::path& CatalogueDir() {
  static const std::filesystem::path dir = [] {
    auto d = std::filesystem::temp_directory_path() / "zembrix_devices_bench";
    std::filesystem::create_directories(d);
    for (int f = 0; f < 3; ++f) {
      std::ofstream out(d / ("part" + std::to_string(f) + ".chp"), std::ios::binary);
      for (int i = f; i < kDevices; i += 3) out << DeviceSection(i);
    }
    return d;
  }();
  return dir;
}

class BenchFamily : public DeviceCore {
 public:
  using DeviceCore::DeviceCore;
};
const TConstructorType kBenchFamilies[] = {
    {"BenchFamily",
     [](DeviceHost& h) -> std::unique_ptr<DeviceCore> { return std::make_unique<BenchFamily>(h); },
     FrameShape::fsSocket,
     SimulatedTarget::stNone,
     {}}};

void BM_ReadCatalogueAtStartUp(benchmark::State& state) {
  const auto& dir = CatalogueDir();
  for (auto _ : state) {
    LoadedCatalogue loaded = LoadDeviceCatalogue({dir});
    benchmark::DoNotOptimize(loaded.menu.Children.size());
    if (!loaded.errors.empty()) state.SkipWithError("catalogue errors");
  }
}
BENCHMARK(BM_ReadCatalogueAtStartUp)->Unit(benchmark::kMillisecond);

void BM_OpenDevice(benchmark::State& state) {
  const LoadedCatalogue loaded = LoadDeviceCatalogue({CatalogueDir()});
  Workspace images;
  DeviceHost host;
  host.code = &images.code;
  host.eeprom = &images.eeprom;
  int i = 0;
  for (auto _ : state) {
    // The last device of the last file: its section is found after every other one.
    auto device = OpenDevice(loaded.catalogue, "DEV" + std::to_string(kDevices - 1 - (i++ % 3)), host,
                             nullptr, kBenchFamilies);
    benchmark::DoNotOptimize(device->Nodes().size());
  }
}
BENCHMARK(BM_OpenDevice)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zembrix

BENCHMARK_MAIN();
