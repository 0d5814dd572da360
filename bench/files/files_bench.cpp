// Speed of the image files and the CRC engine over a 16 MiB image, with zlib's crc32 as the yardstick.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "files/binary_file.h"
#include "files/crc_engine.h"
#include "files/intel_hex_file.h"
#include "files/srec_file.h"

namespace zembrix {
namespace {

constexpr std::int32_t kImageBytes = 16 << 20;

const MemoryImage& SampleImage() {
  static const MemoryImage image = [] {
    MemoryImage made;
    std::vector<std::uint8_t> bytes(kImageBytes);
    std::mt19937 random(7);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    made.SetStore(bytes);
    return made;
  }();
  return image;
}

const std::string& SampleHexText() {
  static const std::string text = RenderHexText(SampleImage(), false);
  return text;
}

std::string ScratchPath(const char* name) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir ? dir : "/tmp") + "/zembrix-bench-" + name;
}

void BM_HexParse(benchmark::State& state) {
  for (auto _ : state) {
    MemoryImage image;
    LoadHexText(SampleHexText(), image, false);
    benchmark::DoNotOptimize(image.GetByte(0));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(SampleHexText().size()));
}
BENCHMARK(BM_HexParse)->Unit(benchmark::kMillisecond);

void BM_HexLoadFile(benchmark::State& state) {
  const std::string path = ScratchPath("load.hex");
  SaveHexFile(path, SampleImage(), false);
  for (auto _ : state) {
    MemoryImage image;
    LoadHexFile(path, image, false);
    benchmark::DoNotOptimize(image.GetByte(0));
  }
  std::remove(path.c_str());
  state.SetBytesProcessed(state.iterations() * kImageBytes);
}
BENCHMARK(BM_HexLoadFile)->Unit(benchmark::kMillisecond);

// The same data as S-record text (S3 records of 16 bytes), loaded from a file: the goal is the HEX load's
// time for the same data.
void BM_SRecordLoadFile(benchmark::State& state) {
  const std::string path = ScratchPath("load.s37");
  SaveSRecordFile(path, SampleImage(), false);
  for (auto _ : state) {
    MemoryImage image;
    LoadSRecordFile(path, image, false);
    benchmark::DoNotOptimize(image.GetByte(0));
  }
  std::remove(path.c_str());
  state.SetBytesProcessed(state.iterations() * kImageBytes);
}
BENCHMARK(BM_SRecordLoadFile)->Unit(benchmark::kMillisecond);

void BM_HexRender(benchmark::State& state) {
  for (auto _ : state) {
    std::size_t total = 0;
    WriteHexText(SampleImage(), false, [&](std::string_view piece) { total += piece.size(); });
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(state.iterations() * kImageBytes);
}
BENCHMARK(BM_HexRender)->Unit(benchmark::kMillisecond);

void BM_HexSaveFile(benchmark::State& state) {
  const std::string path = ScratchPath("save.hex");
  for (auto _ : state) SaveHexFile(path, SampleImage(), false);
  std::remove(path.c_str());
  state.SetBytesProcessed(state.iterations() * kImageBytes);
}
BENCHMARK(BM_HexSaveFile)->Unit(benchmark::kMillisecond);

void BM_BinLoadFile(benchmark::State& state) {
  const std::string path = ScratchPath("load.bin");
  SaveBinFile(path, SampleImage());
  for (auto _ : state) {
    MemoryImage image;
    image.SetDataCount(kImageBytes);
    LoadBinFile(path, image);
    benchmark::DoNotOptimize(image.GetByte(0));
  }
  std::remove(path.c_str());
  state.SetBytesProcessed(state.iterations() * kImageBytes);
}
BENCHMARK(BM_BinLoadFile)->Unit(benchmark::kMillisecond);

void BM_BinSaveFile(benchmark::State& state) {
  const std::string path = ScratchPath("save.bin");
  for (auto _ : state) SaveBinFile(path, SampleImage());
  std::remove(path.c_str());
  state.SetBytesProcessed(state.iterations() * kImageBytes);
}
BENCHMARK(BM_BinSaveFile)->Unit(benchmark::kMillisecond);

void BM_ZlibCrc32(benchmark::State& state) {
  const std::vector<std::uint8_t> store = SampleImage().Bytes();
  for (auto _ : state) {
    benchmark::DoNotOptimize(crc32(crc32(0, nullptr, 0), store.data(), static_cast<uInt>(store.size())));
  }
  state.SetBytesProcessed(state.iterations() * kImageBytes);
}
BENCHMARK(BM_ZlibCrc32)->Unit(benchmark::kMillisecond);

void BM_CRCModel(benchmark::State& state) {
  const TCRCModel& model = CRCModels[static_cast<std::size_t>(state.range(0))];
  state.SetLabel(std::string(model.Name));
  const std::vector<std::uint8_t> store = SampleImage().Bytes();
  for (auto _ : state) benchmark::DoNotOptimize(ComputeCRC(model, store));
  state.SetBytesProcessed(state.iterations() * kImageBytes);
}
BENCHMARK(BM_CRCModel)->DenseRange(0, static_cast<int>(CRCModels.size()) - 1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zembrix
