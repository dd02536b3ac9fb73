// Parameter table of the reverb: ids, rows, keys and registration roles.
#pragma once

#include "framework/param_row.h"

#include <cstdint>

namespace qelmar::reverb {

enum RevParamId : int32_t {
    kRevSize = 0,
    kRevRt60 = 1,
    kRevPredelay = 2,
    kRevDiffusion = 3,
    kRevDamping = 4,
    kRevHpf = 5,
    kRevLpf = 6,
    kRevWidth = 7,
    kRevEarly = 8,
    kRevModDepth = 9,
    kRevWet = 10,
    kRevDry = 11,
    kRevBypass = 12,
    kRevTail = 13,
    kRevSpace = 14,
    kRevRoomModel = 15,
    kRevDecayRate = 16,
    kRevStyle = 17,
    kRevThickness = 18,
    kRevDistance = 19,
    kRevBrightness = 20,
    kRevCharacter = 21,
    kRevMix = 22,
    kRevPredelaySync = 23,
    kRevPredelayOffset = 24,
    kRevDucking = 25,
    kRevAutoGateOn = 26,
    kRevGateHold = 27,
    kRevGateSync = 28,
    kRevFreeze = 29,
    kRevLockMix = 30,
    kRevBpm = 31,
    kRevDecayEqFirst = 32,  // band b (0..5), member m (0..4): 32 + 5b + m
    kRevPostEqFirst = 62,   // band b (0..5), member m (0..4): 62 + 5b + m
    kRevViewMode = 92,
    kRevRange30Db = 93,
    kRevMidiLearn = 94,
    kRevInputLevel = 95,
    kRevOutputLevel = 96,
    kRevSpectrumFirst = 97,  // bin i (0..127): 97 + i
    kRevLearnTarget = 225,
    kRevLearnedCc = 226,
};

// Members of an equalizer band, offsets from the band's first id.
enum RevBandMember : int32_t { kRevBandOn = 0, kRevBandType = 1, kRevBandFreq = 2, kRevBandGain = 3, kRevBandQ = 4 };

// The plug-in's identity: update checks and its preset folder.
constexpr const char* kRevPluginId = "qelmar-reverb";

constexpr int kRevParamCount = 227;
constexpr int kRevKeyCount = 225;  // ids 225 and 226 have no key
constexpr int kRevBandCount = 6;
constexpr int kRevSpectrumBins = 128;

extern const ParamRow (&kRevParams)[kRevParamCount];
extern const char* const (&kRevParamKeys)[kRevKeyCount];

// Title towards the host: the key; "learn_target" and "learned_cc" for ids 225 and 226, which
// have no key (null for unknown ids).
const char* RevParamTitle(int id);

// How the controller registers a row.
enum class RevParamRole {
    Continuous,  // MapParam, kCanAutomate
    Bypass,      // plain Parameter, one step, kCanAutomate | kIsBypass
    ReadOnly,    // MapParam, kIsReadOnly (meters and learn state)
};
RevParamRole RevParamRoleOf(int id);

// Ids the host, the view and the state stream may set: 0..12 and 14..94.
inline bool RevIsEditable(int id)
{
    return id >= 0 && id <= kRevMidiLearn && id != kRevTail;
}

// Normalized 0..1 of a plain value of row id (0 for an unknown id).
double RevPlainToNormalized(int id, double plain);
// Plain value of a normalized one (not clamped; 0 for an unknown id).
double RevNormalizedToPlain(int id, double normalized);
// The row's default as a normalized value.
double RevDefaultNormalized(int id);
// All 227 defaults.
void RevDefaultNormalizedValues(double* values);

}  // namespace qelmar::reverb
