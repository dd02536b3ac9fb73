/*
 * Defines the maximizer's parameter rows and keys and converts values between plain and normalized
 * by handing the matching row to the framework's row functions. The id is the index into both
 * arrays, so their order must follow MaxParamId.
 */
#include "maximizer/max_params.h"

namespace qelmar::maximizer {

const ParamRow kMaxParams[kMaxParamCount] = {
    {"Gain", 0.0, 24.0, false, 0.0, " dB", 1},
    {"Character", 0.0, 100.0, false, 25.0, " %", 0},
    {"Width", 0.0, 200.0, false, 100.0, " %", 0},
    {"Ceiling", -12.0, 0.0, false, -1.0, " dB", 1},
    {"Release", 10.0, 1000.0, true, 100.0, " ms", 0},
    {"True Peak", 0.0, 1.0, false, 1.0, "", 0},
    {"Bypass", 0.0, 1.0, false, 0.0, "", 0},
    {"GR", 0.0, 24.0, false, 0.0, " dB", 1},
    {"Input Peak", -48.0, 6.0, false, -48.0, " dB", 1},
    {"Output Peak", -48.0, 6.0, false, -48.0, " dB", 1},
};

// Read across, then down: index 5 is "true_peak", matching kMaxTruePeak.
const char* const kMaxParamKeys[kMaxParamCount] = {
    "gain_db",   "character_pct", "width_pct",         "ceiling_db",    "release_ms",
    "true_peak", "bypass",        "gain_reduction_db", "input_peak_db", "output_peak_db",
};

MaxParamRole MaxParamRoleOf(int id)
{
    switch (id) {
    case kMaxTruePeak:
        return MaxParamRole::Switch;
    case kMaxBypass:
        return MaxParamRole::Bypass;
    case kMaxGainReduction:
    case kMaxInputPeak:
    case kMaxOutputPeak:
        return MaxParamRole::Meter;
    // Ids are not range-checked here, so an unknown one also counts as Continuous.
    default:
        return MaxParamRole::Continuous;
    }
}

static bool ValidId(int id)
{
    // The id is signed, so negatives need their own test before it indexes the table.
    return id >= 0 && id < kMaxParamCount;
}

double MaxPlainToNormalized(int id, double plain)
{
    return ValidId(id) ? RowToNormalized(kMaxParams[id], plain) : 0.0;
}

double MaxNormalizedToPlain(int id, double normalized)
{
    return ValidId(id) ? RowToPlain(kMaxParams[id], normalized) : 0.0;
}

double MaxDefaultNormalized(int id)
{
    // The table holds defaults as plain values, so they are converted on each call.
    return ValidId(id) ? RowToNormalized(kMaxParams[id], kMaxParams[id].defaultValue) : 0.0;
}

}  // namespace qelmar::maximizer
