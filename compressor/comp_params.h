// Parameter table of the compressor: ids, rows, keys and value texts.
#pragma once

#include "framework/param_row.h"

#include <cstdint>

namespace qelmar::compressor {

enum CompParamId : uint32_t {
    kCompThreshold = 0,
    kCompRatio = 1,
    kCompAttack = 2,
    kCompRelease = 3,
    kCompKnee = 4,
    kCompMakeup = 5,
    kCompMix = 6,
    kCompScHpf = 7,
    kCompExtSidechain = 8,
    kCompStereoLink = 9,
    kCompBypass = 10,
    kCompGainReduction = 11,
};

// The plug-in's identity: update checks and its preset folder.
constexpr const char* kCompPluginId = "qelmar-compressor";

constexpr int kCompParamCount = 12;
// Ids 0..10 are written by the host, saved in the state stream and set by setParameter.
constexpr int kCompWritableCount = 11;
// Range of the read-only gain-reduction meter (id 11), in dB.
constexpr double kCompGainReductionRangeDb = 30.0;

extern const ParamRow kCompParams[kCompParamCount];
extern const char* const kCompParamKeys[kCompParamCount];

// How the controller registers a row.
enum class CompParamRole {
    Continuous,  // MapParam, kCanAutomate
    Switch,      // two-step Parameter, kCanAutomate
    Bypass,      // two-step Parameter, kCanAutomate | kIsBypass
    Meter,       // MapParam, kIsReadOnly
};
CompParamRole CompParamRoleOf(int id);

// Normalized 0..1 of a plain value of row id (0 for an unknown id).
double CompPlainToNormalized(int id, double plain);
// Plain value of a normalized one (not clamped; 0 for an unknown id).
double CompNormalizedToPlain(int id, double normalized);
// The row's default as a normalized value.
double CompDefaultNormalized(int id);

// Value text of a continuous row: the ratio as "inf:1" / "%.1f:1" / "%.2f:1",
// the others "%.*f%s". At most 63 characters; out always terminated (size > 0).
void CompFormatValue(int id, double normalized, char* out, int size);

}  // namespace qelmar::compressor
