// Meter block, analyzer and message texts of the equalizer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qelmar::eq {

constexpr int kEqSpectrumBands = 480;

// Payload of "qelmar.meter": 495 little-endian four-byte values.
struct MeterBlock {
    float inputPeakDb;
    float inputRmsDb;
    float outputPeakDb;
    float outputRmsDb;
    float outputPeakHoldDb;
    float sampleRate;
    int32_t binCount;
    float dynGainDb[8];
    float spectrumDb[kEqSpectrumBands];
};

static_assert(sizeof(MeterBlock) == 1980, "MeterBlock is 1,980 bytes");
static_assert(offsetof(MeterBlock, sampleRate) == 20, "MeterBlock layout");
static_assert(offsetof(MeterBlock, binCount) == 24, "MeterBlock layout");
static_assert(offsetof(MeterBlock, dynGainDb) == 28, "MeterBlock layout");
static_assert(offsetof(MeterBlock, spectrumDb) == 60, "MeterBlock layout");

constexpr uint32_t kMeterBlockBytes = sizeof(MeterBlock);
constexpr const char* kEqMeterMessageId = "qelmar.meter";
constexpr const char* kEqMeterAttrKey = "meters";
constexpr const char* kEqAuditionMessageId = "qelmar.audition";
constexpr const char* kEqAuditionAttrKey = "band";
// "qelmar.editor": "open" is 1 while at least one editor shows the meters, 0 once none does.
constexpr const char* kEqEditorMessageId = "qelmar.editor";
constexpr const char* kEqEditorAttrKey = "open";

// -120 dB in the five level fields, 48,000 Hz, zeros elsewhere.
MeterBlock InitialMeterBlock();

// A received "meters" attribute: non-null and exactly 1,980 bytes, copied into out.
bool ReadMeterPayload(const void* data, uint32_t size, MeterBlock& out);

// The audition band of a "band" attribute: its low 32 bits.
int32_t AuditionBandFromAttr(int64_t value);

// Ring, hop countdown, peak hold and the 1,024-point spectrum.
class EqAnalyzer {
public:
    static constexpr int kSize = 1024;

    EqAnalyzer();
    // Zeros the ring, ringPos = hopCountdown = 0, peak hold -120; band bins for the rate.
    void reset(double sampleRate);

    // Peak hold after a block of n samples whose output peak is outputPeakDb.
    float updatePeakHold(float outputPeakDb, int32_t n, double fs);
    // Appends the mean of x0 and x1 (x1 null: x0 itself).
    void feed(const double* x0, const double* x1, int32_t n);
    // Counts the block down; true when the analysis is due (then the countdown restarts).
    bool hop(int32_t n, double fs, bool peerConnected);
    // Window, FFT and the 480 bands into block (sampleRate, binCount, spectrumDb).
    void analyze(double fs, MeterBlock& block);

    float peakHoldDb() const { return peakHoldDb_; }
    int32_t hopCountdown() const { return hopCountdown_; }
    int32_t ringPos() const { return ringPos_; }
    const float* ring() const { return ring_; }
    // Bins of band k for the analysis rate of the last reset or analysis.
    void bandBins(int k, int& lo, int& hi) const
    {
        lo = lo_[k];
        hi = hi_[k];
    }

private:
    void computeBins(double analysisRate);
    void fft();
    void stage2(int span);
    void fftStagesAvx();
    void magnitudesAvx(double* mag) const;

    float ring_[kSize];
    int32_t ringPos_ = 0;
    int32_t hopCountdown_ = 0;
    float peakHoldDb_ = -120.0f;
    float fftRe_[kSize];
    float fftIm_[kSize];
    double window_[kSize];
    int16_t rev_[kSize];  // bit-reversed indices
    double twRe_[kSize];  // twiddles of every stage, stage t at offset t/2 - 1
    double twIm_[kSize];
    double binRate_ = -1.0;
    int16_t lo_[kEqSpectrumBands];
    int16_t hi_[kEqSpectrumBands];
};

}  // namespace qelmar::eq
