// LZFSE decoding speed on the fixture streams, reported as bytes of
// decoded output per second. The decoder should run at several hundred MB/s on
// the compressed packs, not tens.
#include "Platform/Compression/Lzfse.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string readBinary(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The rate counts decoded output, not input: 10 iterations over a stream that unpacks to 3 MB
// report 30 MB processed, however small the compressed bytes are. File reading stays outside the
// timed loop.
void decodeStream(benchmark::State& state, const std::string& compressed, std::size_t decodedSize) {
  for (auto _ : state) {
    std::string out = platform::Lzfse::decode(compressed);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * decodedSize));
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path folder = LZFSE_FIXTURES;
  std::vector<fs::path> streams;
  std::error_code ec;
  // With `ec` passed, a folder that cannot be opened gives an end iterator instead of an
  // exception, so that case also lands in the empty check below.
  for (const auto& entry : fs::directory_iterator(folder, ec))
    if (entry.path().extension() == ".lzfse") streams.push_back(entry.path());
  if (streams.empty()) {
    std::fprintf(stderr, "no .lzfse streams in %s\n", folder.c_str());
    return 1;
  }
  // Directory order is unspecified; sorting keeps the report's order the same between runs.
  std::sort(streams.begin(), streams.end());
  for (const fs::path& stream : streams) {
    const std::string compressed = readBinary(stream);
    // One untimed decode supplies the output size that the rate is computed from.
    const std::size_t decodedSize = platform::Lzfse::decode(compressed).size();
    // Registration must precede RunSpecifiedBenchmarks; a stream `a.lzfse` becomes
    // `BM_LzfseDecode/a`.
    benchmark::RegisterBenchmark(("BM_LzfseDecode/" + stream.stem().string()).c_str(), decodeStream, compressed,
                                 decodedSize);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
