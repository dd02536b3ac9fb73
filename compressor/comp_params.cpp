/*
 * Describes the compressor's parameters in two parallel tables and converts their values between
 * plain and normalized form. Rows and keys are found by parameter id alone, so both tables must
 * keep the id order. The conversions check the id and leave the scaling to the row helpers, while
 * the ratio has its own text path.
 */
#include "compressor/comp_params.h"
#include "framework/number_text.h"

namespace qelmar::compressor {

const ParamRow kCompParams[kCompParamCount] = {
    {"Threshold", -60.0, 0.0, false, -18.0, " dB", 1}, {"Ratio", 1.0, 100.0, true, 4.0, ":1", 2},
    {"Attack", 0.1, 250.0, true, 10.0, " ms", 2},      {"Release", 5.0, 2500.0, true, 120.0, " ms", 1},
    {"Knee", 0.0, 24.0, false, 6.0, " dB", 1},         {"Makeup", 0.0, 24.0, false, 0.0, " dB", 1},
    {"Mix", 0.0, 100.0, false, 100.0, " %", 0},        {"SC HPF", 20.0, 500.0, true, 20.0, " Hz", 0},
    {"Ext SC", 0.0, 1.0, false, 0.0, "", 0},           {"Stereo Link", 0.0, 100.0, false, 100.0, " %", 0},
    {"Bypass", 0.0, 1.0, false, 0.0, "", 0},           {"GR", 0.0, 30.0, false, 0.0, " dB", 1},
};

const char* const kCompParamKeys[kCompParamCount] = {
    "threshold_db", "ratio",     "attack_ms", "release_ms",      "knee_db", "makeup_db",
    "mix_pct",      "sc_hpf_hz", "ext_sc",    "stereo_link_pct", "bypass",  "gain_reduction_db",
};

// Ids without a case count as continuous, so a new two-step or read-only parameter needs its own
// case here.
CompParamRole CompParamRoleOf(int id)
{
    switch (id) {
    case kCompExtSidechain:
        return CompParamRole::Switch;
    case kCompBypass:
        return CompParamRole::Bypass;
    case kCompGainReduction:
        return CompParamRole::Meter;
    default:
        return CompParamRole::Continuous;
    }
}

static bool ValidId(int id)
{
    return id >= 0 && id < kCompParamCount;
}

double CompPlainToNormalized(int id, double plain)
{
    return ValidId(id) ? RowToNormalized(kCompParams[id], plain) : 0.0;
}

double CompNormalizedToPlain(int id, double normalized)
{
    return ValidId(id) ? RowToPlain(kCompParams[id], normalized) : 0.0;
}

double CompDefaultNormalized(int id)
{
    return ValidId(id) ? RowToNormalized(kCompParams[id], kCompParams[id].defaultValue) : 0.0;
}

void CompFormatValue(int id, double normalized, char* out, int size)
{
    if (!out || size <= 0)
        return;
    if (!ValidId(id)) {
        out[0] = 0;
        return;
    }
    // The ratio is special because of its "inf" reading and its changing number of decimals.
    if (id != kCompRatio) {
        RowFormat(kCompParams[id], normalized, out, size);
        return;
    }
    const double ratio = RowToPlain(kCompParams[id], normalized);
    char buf[64];
    int n;
    // The top of the range, 99.5 to 100, reads "inf:1".
    if (ratio >= 99.5) {
        buf[0] = 'i';
        buf[1] = 'n';
        buf[2] = 'f';
        n = 3;
    } else {
        // 4 gives "4.00:1" and 12.5 gives "12.5:1".
        n = FormatFixed(buf, sizeof buf, ratio, ratio >= 10.0 ? 1 : 2);
        // At most 60 characters of number leave room for ":1" and the terminator in the 64 bytes.
        if (n > 60)
            n = 60;
    }
    buf[n++] = ':';
    buf[n++] = '1';
    buf[n] = 0;
    int i = 0;
    // A small buffer gets a shortened text; with size 1 only the terminator is written.
    for (; i < size - 1 && buf[i]; ++i)
        out[i] = buf[i];
    out[i] = 0;
}

}  // namespace qelmar::compressor
