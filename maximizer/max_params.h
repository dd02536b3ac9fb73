// Parameter table of the maximizer: ids, rows, keys and value texts.
#pragma once

#include "framework/param_row.h"

#include <cstdint>

namespace qelmar::maximizer {

enum MaxParamId : uint32_t {
    kMaxGain = 0,
    kMaxCharacter = 1,
    kMaxWidth = 2,
    kMaxCeiling = 3,
    kMaxRelease = 4,
    kMaxTruePeak = 5,
    kMaxBypass = 6,
    kMaxGainReduction = 7,
    kMaxInputPeak = 8,
    kMaxOutputPeak = 9,
};

// The plug-in's identity: update checks and its preset folder.
constexpr const char* kMaxPluginId = "qelmar-maximizer";

constexpr int kMaxParamCount = 10;
// Ids 0..6 are written by the host, saved in the state stream and set by setParameter.
constexpr int kMaxWritableCount = 7;

extern const ParamRow kMaxParams[kMaxParamCount];
extern const char* const kMaxParamKeys[kMaxParamCount];

// How the controller registers a row.
enum class MaxParamRole {
    Continuous,  // MapParam, kCanAutomate
    Switch,      // two-step Parameter, kCanAutomate
    Bypass,      // two-step Parameter, kCanAutomate | kIsBypass
    Meter,       // MapParam, kIsReadOnly
};
MaxParamRole MaxParamRoleOf(int id);

// Normalized 0..1 of a plain value of row id (0 for an unknown id).
double MaxPlainToNormalized(int id, double plain);
// Plain value of a normalized one (not clamped; 0 for an unknown id).
double MaxNormalizedToPlain(int id, double normalized);
// The row's default as a normalized value.
double MaxDefaultNormalized(int id);

}  // namespace qelmar::maximizer
