// The level scanner against reading the same bytes once (its floor) and against
// the record-by-record search it replaces (27 passes of 80-byte reads).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>

#include "content/pwad_scanner.h"
#include "platform/dos_files.h"
#include "platform/environment.h"
#include "tests/unit/pwad_test_support.h"

namespace fs = std::filesystem;

namespace {

struct BenchFile {
    const char* name;
    std::size_t size;
    std::size_t levelAt;  // where "E2M4" stands; npos for none
};

// 50,000 bytes with E2M4 (13 passes for the record search); 399,999 bytes without
// a name (all 27 passes, the worst case); 500,000 bytes (FULL after one pass).
constexpr BenchFile benchFiles[] = {
    {"E2M4.WAD", 50'000, 30'000},
    {"NONAME.WAD", 399'999, std::string::npos},
    {"BIG.WAD", 500'000, std::string::npos},
};

struct Directory {
    fs::path dir =
        fs::temp_directory_path() / ("fragdeck-bench-" + std::to_string(std::random_device{}()));
    platform::DosFiles files{platform::systemEnvironment(), dir};
    Directory() {
        fs::create_directories(dir);
        std::mt19937 rng(1994);
        for (const BenchFile& f : benchFiles) {
            // Random bytes, like a WAD's lump data, with any chance level name broken up.
            std::string bytes(f.size, '\0');
            for (char& b : bytes) b = static_cast<char>(rng() & 0xFF);
            for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
                if (bytes[i] == 'E') bytes[i + 1] = 'x';
            }
            if (f.levelAt != std::string::npos) bytes.replace(f.levelAt, 4, "E2M4");
            std::FILE* out = std::fopen((dir / f.name).c_str(), "wb");
            std::fwrite(bytes.data(), 1, bytes.size(), out);
            std::fclose(out);
        }
    }
    ~Directory() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

Directory& directory() {
    static Directory d;
    return d;
}

void plainRead(benchmark::State& state) {
    const BenchFile& f = benchFiles[state.range(0)];
    for (auto _ : state)
        benchmark::DoNotOptimize(directory().files.readPrefix(f.name, content::scanByteLimit));
    state.SetLabel(f.name);
}

void scanner(benchmark::State& state) {
    const BenchFile& f = benchFiles[state.range(0)];
    for (auto _ : state)
        benchmark::DoNotOptimize(content::scanPwadLevel(directory().files, f.name));
    state.SetLabel(f.name);
}

void scannerOverBuffer(benchmark::State& state) {
    const BenchFile& f = benchFiles[state.range(0)];
    const std::string bytes = directory().files.readPrefix(f.name, content::scanByteLimit);
    for (auto _ : state) benchmark::DoNotOptimize(content::scanPwadLevel(bytes));
    state.SetLabel(f.name);
}

void recordByRecord(benchmark::State& state) {
    const BenchFile& f = benchFiles[state.range(0)];
    const std::string path = (directory().dir / f.name).string();
    for (auto _ : state) benchmark::DoNotOptimize(content::reference::scanFile(path));
    state.SetLabel(f.name);
}

BENCHMARK(plainRead)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(scanner)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(scannerOverBuffer)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(recordByRecord)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
