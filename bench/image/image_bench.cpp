// Throughput of whole-image edit operations and search over a 16 MiB image, in bytes per second.
#include <benchmark/benchmark.h>

#include "image/edit_operations.h"
#include "image/goto_search.h"

namespace zembrix {
namespace {

constexpr std::int32_t kImageBytes = 16 * 1024 * 1024;

MemoryImage BigImage(DataSize size) {
  MemoryImage image;
  image.SetDataCount(kImageBytes);
  image.SetDataSize(size);
  return image;
}

void ApplyAll(benchmark::State& state, EditOperation op, DataSize size) {
  MemoryImage image = BigImage(size);
  for (auto _ : state) {
    ApplyToAll(image, op, 0x5AA5);
    benchmark::DoNotOptimize(image.GetByte(0));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kImageBytes);
}

// Reference: the same work cell by cell through the byte accessors, as a per-cell walker would do it.
void PerCellXor(benchmark::State& state, DataSize size) {
  MemoryImage image = BigImage(size);
  const std::int64_t cells = image.CellCount();
  for (auto _ : state) {
    for (std::int64_t n = 0; n < cells; ++n) image.SetCellValue(n, image.CellValue(n) ^ 0x5AA5);
    benchmark::DoNotOptimize(image.GetByte(0));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kImageBytes);
}

void SearchMissing(benchmark::State& state, DataSize size) {
  const MemoryImage image = BigImage(size);  // all 0xFF: a search for 0x1234 scans everything
  for (auto _ : state) benchmark::DoNotOptimize(Searching(image, 0x1234, 0));
  state.SetBytesProcessed(state.iterations() * kImageBytes);
}

BENCHMARK_CAPTURE(ApplyAll, Fill8, EditOperation::Fill, DataSize::dsByte)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ApplyAll, Fill16, EditOperation::Fill, DataSize::dsWord)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ApplyAll, Xor8, EditOperation::Xor, DataSize::dsByte)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ApplyAll, Xor16, EditOperation::Xor, DataSize::dsWord)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ApplyAll, Add16, EditOperation::Add, DataSize::dsWord)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ApplyAll, Div16, EditOperation::Div, DataSize::dsWord)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PerCellXor, Xor8, DataSize::dsByte)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PerCellXor, Xor16, DataSize::dsWord)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SearchMissing, Search8, DataSize::dsByte)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SearchMissing, Search16, DataSize::dsWord)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zembrix
