// Throughput of each kernel this processor runs, on text in memory: classifying blocks, translating,
// widening to UTF-8, and converting lines of several shapes in both output encodings, the lines from
// a text larger than the caches (KIRLET_BENCH_MIB, 256 MiB unless told) beside a memcpy of the same
// text in the same pieces, which is the peer to compare with.
//   build-bench/bin/kirlet_kernel_bench [--benchmark_filter=...]
#include "kernel.h"

#include "kirlet/code_table.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using kirlet::detail::Kernel;
using kirlet::detail::kOverrun;

constexpr std::size_t kPiece = 64 * 1024;

// About 1 MiB of one shape of WP 4.2 text.
std::vector<std::uint8_t> Text(const std::string& shape) {
    std::mt19937 random(1988);
    const auto letter = [&] {
        const auto pick = static_cast<unsigned>(random() % 66);
        return static_cast<std::uint8_t>(pick < 41 ? 0x80 + pick : 0xE0 + (pick - 41));
    };
    std::vector<std::uint8_t> text;
    while (text.size() < (1u << 20)) {
        const std::size_t length = shape == "short" ? 1 : shape == "long" ? 280 : 1 + random() % 80;
        for (std::size_t i = 0; i < length; ++i) {
            text.push_back(random() % 7 == 0 ? ' ' : letter());
        }
        if (text.back() == ' ') {
            text.back() = 'x';
        }
        if (shape == "trailing") {
            text.insert(text.end(), 3, ' ');
        }
        text.push_back('\r');
        if (shape != "cr-only") {
            text.push_back('\n');
        }
    }
    text.resize(text.size() + 2 * kOverrun);
    return text;
}

// The text of that shape repeated to the size asked for, with the slack kernels read past its end;
// made once per shape.
const std::vector<std::uint8_t>& LargeText(const std::string& shape) {
    static std::map<std::string, std::vector<std::uint8_t>> made;
    std::vector<std::uint8_t>& text = made[shape];
    if (text.empty()) {
        const char* mib = std::getenv("KIRLET_BENCH_MIB");
        const std::size_t size = static_cast<std::size_t>(mib != nullptr ? std::atol(mib) : 256) << 20;
        std::vector<std::uint8_t> unit = Text(shape);
        unit.resize(unit.size() - 2 * kOverrun);
        while (text.size() < size) {
            text.insert(text.end(), unit.begin(), unit.end());
        }
        text.resize(text.size() + 2 * kOverrun);
    }
    return text;
}

// The peer: the same text copied in the same pieces into one buffer, as the kernels write theirs.
void Memcpy(benchmark::State& state, const std::string& shape) {
    const std::vector<std::uint8_t>& text = LargeText(shape);
    const std::size_t size = text.size() - 2 * kOverrun;
    std::vector<std::uint8_t> out(kPiece);
    for (auto _ : state) {
        for (std::size_t at = 0; at < size; at += kPiece) {
            std::memcpy(out.data(), text.data() + at, std::min(kPiece, size - at));
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size));
}

// The kernel of that name, or null, the benchmark told why, when this processor lacks it.
const Kernel* Named(const std::string& name, benchmark::State& state) {
    const Kernel* kernel = kirlet::detail::FindKernel(name);
    if (kernel == nullptr || !kernel->supported()) {
        state.SkipWithError("not supported here");
        return nullptr;
    }
    return kernel;
}

void ConvertLines(benchmark::State& state, const std::string& name, const std::string& shape, bool utf8) {
    const Kernel* kernel = Named(name, state);
    if (kernel == nullptr) {
        return;
    }
    const kirlet::detail::Translation translation(kirlet::Wp42Letters());
    const std::vector<std::uint8_t>& text = LargeText(shape);
    const std::size_t size = text.size() - 2 * kOverrun;
    // The trailing spaces a piece may take back stand in front of where it writes.
    constexpr std::size_t kKept = 256;
    std::vector<std::uint8_t> out(kKept + 3 * kPiece + 2 * kOverrun);
    for (auto _ : state) {
        kirlet::detail::LineState line;
        line.utf8 = utf8;
        for (std::size_t at = 0; at < size; at += kPiece) {
            const auto result = kernel->convertLines(translation, line, text.data() + at,
                                                     std::min(kPiece, size - at), out.data() + kKept);
            benchmark::DoNotOptimize(result.out);
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size));
}

void Translate(benchmark::State& state, const std::string& name) {
    const Kernel* kernel = Named(name, state);
    if (kernel == nullptr) {
        return;
    }
    const kirlet::detail::Translation translation(kirlet::Wp42Letters());
    const std::vector<std::uint8_t> text = Text("prose");
    std::vector<std::uint8_t> out(kPiece + 2 * kOverrun);
    for (auto _ : state) {
        kernel->translate(translation, out.data(), text.data(), kPiece);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kPiece));
}

void Widen(benchmark::State& state, const std::string& name) {
    const Kernel* kernel = Named(name, state);
    if (kernel == nullptr) {
        return;
    }
    const kirlet::detail::Translation translation(kirlet::Wp42Letters());
    const std::vector<std::uint8_t> text = Text("prose");
    std::vector<std::uint8_t> out(3 * kPiece + 2 * kOverrun);
    for (auto _ : state) {
        benchmark::DoNotOptimize(kernel->widen(translation, out.data(), text.data(), kPiece));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kPiece));
}

void Classify(benchmark::State& state, const std::string& name) {
    const Kernel* kernel = Named(name, state);
    if (kernel == nullptr) {
        return;
    }
    const std::vector<std::uint8_t> text = Text("prose");
    for (auto _ : state) {
        std::uint64_t any = 0;
        for (std::size_t at = 0; at < kPiece; at += 64) {
            any ^= kernel->classify(text.data() + at).cr;
        }
        benchmark::DoNotOptimize(any);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kPiece));
}

const bool kRegistered = [] {
    for (const char* shape : {"prose", "trailing", "cr-only", "short", "long"}) {
        benchmark::RegisterBenchmark(("lines/memcpy/" + std::string(shape)).c_str(), Memcpy,
                                     std::string(shape));
    }
    for (const Kernel* kernel : kirlet::detail::AllKernels()) {
        const std::string name(kernel->name);
        benchmark::RegisterBenchmark(("classify/" + name).c_str(), Classify, name);
        benchmark::RegisterBenchmark(("translate/" + name).c_str(), Translate, name);
        benchmark::RegisterBenchmark(("widen/" + name).c_str(), Widen, name);
        for (const char* shape : {"prose", "trailing", "cr-only", "short", "long"}) {
            for (const bool utf8 : {false, true}) {
                benchmark::RegisterBenchmark(
                    ("lines/" + name + "/" + shape + (utf8 ? "/utf8" : "/1251")).c_str(), ConvertLines, name,
                    std::string(shape), utf8);
            }
        }
    }
    return true;
}();

} // namespace

BENCHMARK_MAIN();
