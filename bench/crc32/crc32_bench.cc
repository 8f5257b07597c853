// The CRC is taken over every file at least twice per record, so its speed
// is part of every update. Every loop runs on the same buffer; the figures
// are bytes per second. zlib's crc32 seeds and inverts the register, so its
// values differ from ours: it is here for its speed only.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "patch_program/crc32.h"

#ifdef HAVE_ZLIB
#include <zlib.h>
#endif

namespace {

const std::vector<std::uint8_t>& Buffer(std::size_t size) {
  static std::vector<std::uint8_t> buffer;
  if (buffer.size() != size) {
    buffer.resize(size);
    std::mt19937 random(1);
    for (auto& b : buffer) b = static_cast<std::uint8_t>(random());
  }
  return buffer;
}

// One table step per byte: the straightforward form of the same CRC.
std::uint32_t ByteAtATime(const std::vector<std::uint8_t>& bytes) {
  static std::uint32_t table[256];
  static bool ready = false;
  if (!ready) {
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t value = i;
      for (int bit = 0; bit < 8; ++bit) value = (value & 1) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
      table[i] = value;
    }
    ready = true;
  }
  std::uint32_t crc = 0;
  for (auto byte : bytes) crc = table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
  return crc;
}

template <typename Crc>
void Run(benchmark::State& state, Crc crc) {
  const auto& bytes = Buffer(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(crc(bytes));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

// The way the programs take: folding where the processor allows it.
void BM_Crc32(benchmark::State& state) {
  Run(state, [](const auto& bytes) { return patch::Crc32(bytes); });
}

void BM_Crc32ByFolding(benchmark::State& state) {
  if (!patch::Crc32FoldingUsable()) {
    state.SkipWithError("no carry-less multiplication on this processor");
    return;
  }
  Run(state, [](const auto& bytes) { return patch::Crc32ByFolding(bytes); });
}

// Slicing by 8, the way where folding is not usable.
void BM_Crc32ByTables(benchmark::State& state) {
  Run(state, [](const auto& bytes) { return patch::Crc32ByTables(bytes); });
}

void BM_ByteAtATime(benchmark::State& state) { Run(state, ByteAtATime); }

#ifdef HAVE_ZLIB
void BM_ZlibCrc32(benchmark::State& state) {
  Run(state, [](const auto& bytes) { return crc32_z(0, bytes.data(), bytes.size()); });
}
#endif

// A page, the sample product's main executable (Ver2.0), and a large file.
void Sizes(benchmark::internal::Benchmark* b) { b->Arg(4 << 10)->Arg(2768896)->Arg(100 << 20); }
BENCHMARK(BM_Crc32)->Apply(Sizes);
BENCHMARK(BM_Crc32ByFolding)->Apply(Sizes);
BENCHMARK(BM_Crc32ByTables)->Apply(Sizes);
#ifdef HAVE_ZLIB
BENCHMARK(BM_ZlibCrc32)->Apply(Sizes);
#endif
BENCHMARK(BM_ByteAtATime)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
