// Parameter layout of the equalizer: ids, keys, defaults, value kinds and their texts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "eq/eq_filter.h"

namespace qelmar::eq {

constexpr const char* kEqPluginId = "qelmar-eq";  // identity and preset folder
constexpr int kEqBandCount = 8;
constexpr int kEqParamSlots = 256;  // the processor's table of last values
constexpr int kEqParamCount = 100;  // registered parameters
constexpr int kEqDynIdBase = 40;
constexpr uint32_t kEqOutputId = 100;
constexpr uint32_t kEqBypassId = 101;
constexpr uint32_t kEqPhaseInvertId = 102;
constexpr uint32_t kEqAutoGainId = 103;
constexpr uint32_t kEqMuteIdBase = 104;
constexpr uint32_t kEqSoloIdBase = 112;

constexpr uint32_t EqBandOnId(int b)
{
    return static_cast<uint32_t>(5 * b);
}
constexpr uint32_t EqBandTypeId(int b)
{
    return static_cast<uint32_t>(5 * b + 1);
}
constexpr uint32_t EqBandFreqId(int b)
{
    return static_cast<uint32_t>(5 * b + 2);
}
constexpr uint32_t EqBandGainId(int b)
{
    return static_cast<uint32_t>(5 * b + 3);
}
constexpr uint32_t EqBandQId(int b)
{
    return static_cast<uint32_t>(5 * b + 4);
}
constexpr uint32_t EqDynOnId(int b)
{
    return static_cast<uint32_t>(40 + 5 * b);
}
constexpr uint32_t EqDynThresholdId(int b)
{
    return static_cast<uint32_t>(41 + 5 * b);
}
constexpr uint32_t EqDynRangeId(int b)
{
    return static_cast<uint32_t>(42 + 5 * b);
}
constexpr uint32_t EqDynAttackId(int b)
{
    return static_cast<uint32_t>(43 + 5 * b);
}
constexpr uint32_t EqDynReleaseId(int b)
{
    return static_cast<uint32_t>(44 + 5 * b);
}
constexpr uint32_t EqMuteId(int b)
{
    return kEqMuteIdBase + static_cast<uint32_t>(b);
}
constexpr uint32_t EqSoloId(int b)
{
    return kEqSoloIdBase + static_cast<uint32_t>(b);
}

// One row of the default bands.
struct EqDefaultBand {
    bool on;
    EqFilterType type;
    double freqHz;
    double gainDb;
    double q;
};

extern const EqDefaultBand EqDefaultBands[kEqBandCount];

// Kinds of continuous values.
enum EqValueKind : int32_t {
    kEqKindFreq = 0,
    kEqKindGain = 1,
    kEqKindQ = 2,
    kEqKindOutput = 3,
    kEqKindThreshold = 4,
    kEqKindRange = 5,
    kEqKindAttack = 6,
    kEqKindRelease = 7,
};

// How the controller registers an id.
enum class EqParamClass {
    None,      // not a parameter (a table slot at most)
    Switch,    // one-step Parameter
    Bypass,    // one-step Parameter with kIsBypass
    TypeList,  // StringListParameter of the 14 shape names
    Mapped,    // continuous, converted by EqParamValueKind(id)
};

EqParamClass EqParamClassOf(uint32_t id);
// Kind of a Mapped id, -1 for every other id.
int32_t EqParamValueKind(uint32_t id);

struct EqRegisteredIdList {
    uint32_t ids[kEqParamCount];
};

// The 100 registered ids in registration order.
extern const uint32_t (&EqRegisteredIds)[kEqParamCount];

// Key of an id ("band3_freq_hz", "output_db"); false (and empty text) for ids that are not parameters.
bool EqParamKey(uint32_t id, char* out, size_t size);

// Default normalized value of every slot (0 for slots without a parameter).
double EqDefaultNormalized(uint32_t id);

// Shape names in code order; null outside 0..13.
const char* EqFilterTypeName(int32_t type);

// min(int(14 n), 13) of a normalized value (NaN and negatives give 0).
EqFilterType EqTypeFromNormalized(double n);
// The normalized value that selects a shape: (type + 0.5) / 14.
double EqTypeToNormalized(EqFilterType type);

// Conversions of a continuous kind; toPlain does not clamp n, toNormalized clamps to 0..1 (NaN gives 0).
double EqKindToPlain(int32_t kind, double n);
double EqKindToNormalized(int32_t kind, double plain);

// Display text of a normalized value ("250.0 Hz", "10.00 kHz", "+0.0 dB", "2.00 s").
void EqKindFormat(int32_t kind, double n, char* out, size_t size);

// Reads a number from text; frequency: a lower-case 'k' multiplies by 1000; attack and release:
// an "s" unit means seconds. Returns false (n untouched) without a finite number.
bool EqKindFromString(int32_t kind, const char* text, double& n);

// Normalized value of a plain one by id (presets): switches n = on ? 1 : 0, shape (type + 0.5) / 14.
double EqPlainToNormalized(uint32_t id, double plain);
// Plain value of a normalized one by id; switches 0 or 1, shape code.
double EqNormalizedToPlain(uint32_t id, double n);

}  // namespace qelmar::eq
