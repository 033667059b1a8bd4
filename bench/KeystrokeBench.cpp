// What one keystroke costs: the bare libqrencode call, the encoder (symbol
// and PNG), and the sealed path, over payloads from 3 bytes to the largest
// a version-40 symbol holds.

#include <benchmark/benchmark.h>

#include <string>

#include <qrencode.h>

#include "barcode/QRCodeEncoder.h"
#include "crypto/OpenSSLInitializer.h"
#include "crypto/OpenSSLX509.h"
#include "crypto/SealContent.h"

namespace {

// 8-bit data throughout: lowercase letters are neither numeric nor alphanumeric.
std::string Payload(std::int64_t bytes) {
    std::string s;
    for (std::int64_t i = 0; i < bytes; ++i) {
        s += static_cast<char>('a' + (i * 7) % 26);
    }
    return s;
}

void PayloadSizes(benchmark::internal::Benchmark* b) {
    for (int n : {3, 64, 255, 1000, 2953}) {
        b->Arg(n);
    }
}

void BM_QRcodeEncodeString(benchmark::State& state) {
    const std::string text = Payload(state.range(0));
    for (auto _ : state) {
        QRcode* code = QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_L, QR_MODE_8, 1);
        benchmark::DoNotOptimize(code);
        QRcode_free(code);
    }
}
BENCHMARK(BM_QRcodeEncodeString)->Apply(PayloadSizes)->Unit(benchmark::kMicrosecond);

void BM_EncoderSetText(benchmark::State& state) {
    const std::string text = Payload(state.range(0));
    QRCodeEncoder encoder;
    encoder.SetModuleSize(8);
    encoder.SetDpi(300);
    for (auto _ : state) {
        benchmark::DoNotOptimize(encoder.SetText(text));
    }
    state.counters["png_bytes"] = encoder.GetPngLength();
}
BENCHMARK(BM_EncoderSetText)->Apply(PayloadSizes)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
