// The CRC is taken over every file at least twice per record, so its speed
// is part of every update. Both loops run on the same buffer; the figures are
// bytes per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "patch_program/crc32.h"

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

void BM_Crc32(benchmark::State& state) {
  const auto& bytes = Buffer(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(patch::Crc32(bytes));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void BM_ByteAtATime(benchmark::State& state) {
  const auto& bytes = Buffer(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(ByteAtATime(bytes));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

BENCHMARK(BM_Crc32)->Arg(4 << 10)->Arg(2768896)->Arg(100 << 20);
BENCHMARK(BM_ByteAtATime)->Arg(4 << 10)->Arg(2768896)->Arg(100 << 20);

}  // namespace

BENCHMARK_MAIN();
