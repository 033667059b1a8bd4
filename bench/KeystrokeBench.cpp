// What one keystroke costs: the bare libqrencode call (a), the encoder's
// symbol and PNG (b), and the whole path of the generation workflow up to
// the painted bitmap (c): payload, encoder, PNG bytes, the display panel's
// decode and its scaling to a 600 x 600 panel, plain and sealed.

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>

#include <qrencode.h>
#include <wx/frame.h>
#include <wx/mstream.h>

#include "core/barcode/QRCodeEncoder.h"
#include "core/crypto/OpenSSLX509.h"
#include "core/crypto/SealContent.h"
#include "gui/display/BarcodePanel.h"

namespace {

constexpr int kPanelSide = 600;

// 8-bit data throughout: lowercase letters are neither numeric nor
// alphanumeric. Drawn at random, like a generated password and like a sealed
// envelope, since the symbol's mask evaluation costs more on busy data.
std::string Payload(std::int64_t bytes, unsigned seed = 2953) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> letter('a', 'z');
    std::string s;
    for (std::int64_t i = 0; i < bytes; ++i) {
        s += static_cast<char>(letter(rng));
    }
    return s;
}

/// Payloads of one length that take turns, one an iteration. A keystroke
/// always changes the payload; one repeated payload lets the CPU learn the
/// encoder's branches by heart and flatters the small symbols by a third.
class Payloads {
public:
    explicit Payloads(std::int64_t bytes) {
        for (unsigned seed = 0; seed < kCount; ++seed) {
            m_texts[seed] = Payload(bytes, seed + 1);
        }
    }
    const std::string& Next() { return m_texts[m_next++ % kCount]; }

private:
    static constexpr unsigned kCount = 16;
    std::string m_texts[kCount];
    unsigned m_next = 0;
};

void PayloadSizes(benchmark::internal::Benchmark* b) {
    for (int n : {3, 64, 255, 1000, 2953}) {
        b->Arg(n);
    }
}

/// A display panel in a frame that is never shown.
class Display {
public:
    Display()
        : m_frame(new wxFrame(nullptr, wxID_ANY, "bench")), m_panel(new BarcodePanel(m_frame)) {}
    ~Display() { delete m_frame; }
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    /// Loads the encoder's PNG as the workflow does and scales it for the panel.
    void Show(const QRCodeEncoder& encoder) {
        wxMemoryInputStream png(encoder.GetPngData(), encoder.GetPngLength());
        m_panel->LoadImage(png);
        const int side = BarcodePanel::DrawnSide(m_panel->ImageWidth(), m_panel->ImageHeight(),
                                                 kPanelSide, kPanelSide);
        benchmark::DoNotOptimize(m_panel->ScaledImage(side).GetData());
    }

private:
    wxFrame* m_frame;  // owns the panel
    BarcodePanel* m_panel;
};

/// An encoder as the main panel holds its own: the output defaults.
QRCodeEncoder ScreenEncoder() {
    return QRCodeEncoder();
}

/// The RSA-2048 test certificate; false (and the benchmark skipped) without it.
bool LoadCertificate(benchmark::State& state, OpenSSLX509* cert) {
    if (cert->LoadFromFile(std::string(QUORELL_FIXTURES_DIR) + "/crypto/rsa-cert.pem")) {
        return true;
    }
    state.SkipWithError("no test certificate");
    return false;
}

/// Password sizes whose envelopes stay within a version-40 symbol.
void SealedPasswordSizes(benchmark::internal::Benchmark* b) {
    for (int n : {3, 64, 255, 1000, 2500}) {
        b->Arg(n);
    }
}

void BM_a_QRcodeEncodeString(benchmark::State& state) {
    Payloads texts(state.range(0));
    for (auto _ : state) {
        QRcode* code = QRcode_encodeString(texts.Next().c_str(), 0, QR_ECLEVEL_L, QR_MODE_8, 1);
        benchmark::DoNotOptimize(code);
        QRcode_free(code);
    }
}
BENCHMARK(BM_a_QRcodeEncodeString)->Apply(PayloadSizes)->Unit(benchmark::kMicrosecond);

void BM_b_EncoderSetText(benchmark::State& state) {
    Payloads texts(state.range(0));
    QRCodeEncoder encoder = ScreenEncoder();
    for (auto _ : state) {
        benchmark::DoNotOptimize(encoder.SetText(texts.Next()));
    }
    state.counters["png_bytes"] = encoder.GetPngLength();
}
BENCHMARK(BM_b_EncoderSetText)->Apply(PayloadSizes)->Unit(benchmark::kMicrosecond);

void BM_c_KeystrokePlain(benchmark::State& state) {
    Payloads texts(state.range(0));
    QRCodeEncoder encoder = ScreenEncoder();
    Display display;
    for (auto _ : state) {
        encoder.SetText(texts.Next()).IgnoreError();
        display.Show(encoder);
    }
}
BENCHMARK(BM_c_KeystrokePlain)->Apply(PayloadSizes)->Unit(benchmark::kMicrosecond);

/// The sealed path for a password of n bytes; the plain path at the same
/// version is KeystrokePlain with the envelope's length as its payload,
/// reported here as `payload_bytes`.
void BM_c_KeystrokeSealed(benchmark::State& state) {
    const std::string password = Payload(state.range(0));
    OpenSSLX509 cert;
    if (!LoadCertificate(state, &cert)) {
        return;
    }
    QRCodeEncoder encoder = ScreenEncoder();
    Display display;
    std::size_t sealedBytes = 0;
    for (auto _ : state) {
        const std::vector<unsigned char> der = SealBytes(password, cert.GetX509());
        encoder.SetBinaryData(der.data(), static_cast<std::uint32_t>(der.size())).IgnoreError();
        display.Show(encoder);
        sealedBytes = der.size();
    }
    state.counters["payload_bytes"] = static_cast<double>(sealedBytes);
}
BENCHMARK(BM_c_KeystrokeSealed)->Apply(SealedPasswordSizes)->Unit(benchmark::kMicrosecond);

/// The seal alone: what the sealed path adds to the plain one.
void BM_c_SealOnly(benchmark::State& state) {
    const std::string password = Payload(state.range(0));
    OpenSSLX509 cert;
    if (!LoadCertificate(state, &cert)) {
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(SealBytes(password, cert.GetX509()));
    }
}
BENCHMARK(BM_c_SealOnly)->Apply(SealedPasswordSizes)->Unit(benchmark::kMicrosecond);

/// The plain path at the payload sizes the sealed path produces, so the two
/// can be compared at the same symbol version.
void BM_c_KeystrokePlainAtSealedSize(benchmark::State& state) {
    OpenSSLX509 cert;
    if (!LoadCertificate(state, &cert)) {
        return;
    }
    const std::size_t length = SealBytes(Payload(state.range(0)), cert.GetX509()).size();
    Payloads texts(static_cast<std::int64_t>(length));
    QRCodeEncoder encoder = ScreenEncoder();
    Display display;
    for (auto _ : state) {
        const std::string& text = texts.Next();
        encoder
            .SetBinaryData(reinterpret_cast<const unsigned char*>(text.data()),
                           static_cast<std::uint32_t>(text.size()))
            .IgnoreError();
        display.Show(encoder);
    }
    state.counters["payload_bytes"] = static_cast<double>(length);
}
BENCHMARK(BM_c_KeystrokePlainAtSealedSize)
    ->Apply(SealedPasswordSizes)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
