/*
 * Sorts the flat parameter ids of the equalizer into classes, gives them keys and defaults, and
 * converts values between normalized 0 to 1, plain units and text. For an id, EqParamClassOf
 * decides the class and EqParamValueKind the curve; the functions that take a kind then hold the
 * formulas. EqKindToPlain and EqKindToNormalized undo each other within the range and must be
 * changed together, as defaults, presets and texts rest on them. The shared data is constant, so
 * no call depends on an earlier one.
 */
#include "eq/eq_params.h"

#include "framework/dsp_math.h"
#include "framework/number_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace qelmar::eq {

// Values are in plain units, one row per band, found by id / 5. Gains start at 0 dB, and the two
// cut filters start switched off.
const EqDefaultBand EqDefaultBands[kEqBandCount] = {
    {false, kEqLowCut12, 30.0, 0.0, 0.707},    {true, kEqLowShelf, 100.0, 0.0, 0.707},
    {true, kEqBell, 250.0, 0.0, 1.0},          {true, kEqBell, 800.0, 0.0, 1.0},
    {true, kEqBell, 2000.0, 0.0, 1.0},         {true, kEqBell, 5000.0, 0.0, 1.0},
    {true, kEqHighShelf, 10000.0, 0.0, 0.707}, {false, kEqHighCut12, 18000.0, 0.0, 0.707},
};

namespace {

// The index is the shape code, so the order must follow the EqFilterType values. The count of 14
// also stands as a literal in the normalized conversions below.
constexpr const char* kTypeNames[kEqFilterTypeCount] = {
    "Bell",        "Low Shelf",   "High Shelf", "Low Cut 12", "Low Cut 24", "Low Cut 48", "High Cut 12",
    "High Cut 24", "High Cut 48", "Notch",      "Band Pass",  "Tilt",       "All Pass",   "Flat Tilt",
};

// Indexed by id % 5, so the order must match the offsets in EqBandOnId to EqBandQId.
constexpr const char* kBandKeys[5] = {"on", "type", "freq_hz", "gain_db", "q"};
// Indexed by (id - 40) % 5, matching EqDynOnId to EqDynReleaseId.
constexpr const char* kDynKeys[5] = {"dyn_on", "dyn_threshold_db", "dyn_range_db", "dyn_attack_ms", "dyn_release_ms"};

// Cuts the text to size - 1 characters and always ends what it writes with a zero: "Notch" into 4
// bytes gives "Not". With a null out or a size of 0 nothing is written.
void Copy(char* out, size_t size, const char* text)
{
    if (!out || size == 0)
        return;
    size_t i = 0;
    for (; i + 1 < size && text[i]; ++i)
        out[i] = text[i];
    out[i] = 0;
}

}  // namespace

namespace {

// Band and dynamics ids 0..79, then the global ones from the output to the last solo.
constexpr EqRegisteredIdList MakeRegisteredIds()
{
    EqRegisteredIdList list{};
    // Ids 0 to 79 and 100 to 119 give 80 + 20 = 100 entries; the gap between them is not
    // registered.
    int k = 0;
    for (uint32_t id = 0; id < EqDynOnId(kEqBandCount); ++id)
        list.ids[k++] = id;
    for (uint32_t id = kEqOutputId; id <= EqSoloId(kEqBandCount - 1); ++id)
        list.ids[k++] = id;
    return list;
}

// Built by the compiler, which rejects a write past the array. The assertion covers the opposite
// case, because a list that came out short would leave 0 in the last place.
constexpr EqRegisteredIdList kRegisteredIds = MakeRegisteredIds();
static_assert(kRegisteredIds.ids[kEqParamCount - 1] == EqSoloId(kEqBandCount - 1), "100 registered ids");

}  // namespace

const uint32_t (&EqRegisteredIds)[kEqParamCount] = kRegisteredIds.ids;

// Ids below 40 repeat every five as switch, type and three continuous values; 40 to 79 repeat as
// one switch and four continuous values. The gap from 80 to 99 and everything from 120 up end as
// None.
EqParamClass EqParamClassOf(uint32_t id)
{
    if (id < 40) {
        switch (id % 5) {
        case 0:
            return EqParamClass::Switch;
        case 1:
            return EqParamClass::TypeList;
        default:
            return EqParamClass::Mapped;
        }
    }
    if (id < 80)
        return (id - 40) % 5 == 0 ? EqParamClass::Switch : EqParamClass::Mapped;
    if (id == kEqOutputId)
        return EqParamClass::Mapped;
    if (id == kEqBypassId)
        return EqParamClass::Bypass;
    // Ids 100 and 101 have already returned, so this covers phase invert, auto gain, the mutes and
    // the solos.
    if (id >= kEqPhaseInvertId && id < 120)
        return EqParamClass::Switch;
    return EqParamClass::None;
}

int32_t EqParamValueKind(uint32_t id)
{
    // Filtering by class first means the arithmetic below meets only offsets that have a kind: id
    // 12 gives 2 - 2 = 0, frequency, and id 47 gives 2 + 3 = 5, range.
    if (EqParamClassOf(id) != EqParamClass::Mapped)
        return -1;
    if (id == kEqOutputId)
        return kEqKindOutput;
    if (id < 40)
        return static_cast<int32_t>(id % 5) - 2;     // freq 0, gain 1, q 2
    return static_cast<int32_t>((id - 40) % 5) + 3;  // threshold 4 .. release 7
}

// Bands count from 1 in keys but from 0 in ids: id 12 is in band 12 / 5 + 1 = 3, and id 62 gives
// "band5_dyn_range_db". The result is true even if size cuts the key short.
bool EqParamKey(uint32_t id, char* out, size_t size)
{
    char buf[64];
    if (id < 40)
        std::snprintf(buf, sizeof buf, "band%u_%s", id / 5 + 1, kBandKeys[id % 5]);
    else if (id < 80)
        std::snprintf(buf, sizeof buf, "band%u_%s", (id - 40) / 5 + 1, kDynKeys[(id - 40) % 5]);
    else if (id == kEqOutputId)
        Copy(buf, sizeof buf, "output_db");
    else if (id == kEqBypassId)
        Copy(buf, sizeof buf, "bypass");
    else if (id == kEqPhaseInvertId)
        Copy(buf, sizeof buf, "phase_invert");
    else if (id == kEqAutoGainId)
        Copy(buf, sizeof buf, "auto_gain");
    else if (id >= kEqMuteIdBase && id < kEqSoloIdBase)
        std::snprintf(buf, sizeof buf, "band%u_mute", id - kEqMuteIdBase + 1);
    else if (id >= kEqSoloIdBase && id < 120)
        std::snprintf(buf, sizeof buf, "band%u_solo", id - kEqSoloIdBase + 1);
    else {
        Copy(out, size, "");
        return false;
    }
    Copy(out, size, buf);
    return true;
}

double EqDefaultNormalized(uint32_t id)
{
    if (id < 40) {
        const EqDefaultBand& row = EqDefaultBands[id / 5];
        switch (id % 5) {
        case 0:
            return row.on ? 1.0 : 0.0;
        case 1:
            return EqTypeToNormalized(row.type);
        case 2:
            return EqKindToNormalized(kEqKindFreq, row.freqHz);
        case 3:
            return EqKindToNormalized(kEqKindGain, row.gainDb);
        default:
            return EqKindToNormalized(kEqKindQ, row.q);
        }
    }
    if (id < 80) {
        // The cases are offsets within one band's dynamics; the default case is its switch, which
        // starts off.
        switch ((id - 40) % 5) {
        case 1:
            return 0.5;  // -30 dB
        case 2:
            return 0.25;  // 6 dB
        case 3:
            return 0.5;  // 10 ms
        case 4:
            return EqKindToNormalized(kEqKindRelease, 120.0);  // 120 ms
        default:
            return 0.0;
        }
    }
    // The middle of the output range is (2 * 0.5 - 1) * 18 = 0 dB.
    if (id == kEqOutputId)
        return 0.5;
    return 0.0;
}

const char* EqFilterTypeName(int32_t type)
{
    return type >= 0 && type < kEqFilterTypeCount ? kTypeNames[type] : nullptr;
}

EqFilterType EqTypeFromNormalized(double n)
{
    // Clamping comes before the cast, which is undefined for a double outside the integer's range.
    // An n of 1 gives 14, one past the last code, so min brings it back to 13.
    const double v = 14.0 * Clamp01(n);
    return std::min(static_cast<int32_t>(v), static_cast<int32_t>(13));
}

double EqTypeToNormalized(EqFilterType type)
{
    // Aims at the middle of the shape's slice, so small rounding cannot tip it into a neighbour:
    // type 6 gives 6.5 / 14 = 0.464, which reads back as 6.
    return (type + 0.5) / 14.0;
}

// Gain, output, threshold and range are linear. Frequency, Q, attack and release are exponential,
// so equal steps of n multiply the value by equal factors: n = 0.5 gives 632.5 Hz or an attack of
// 10 ms. At n = 1 they reach 20 kHz, 18, 500 ms and 4,000 ms.
double EqKindToPlain(int32_t kind, double n)
{
    switch (kind) {
    case kEqKindFreq:
        return 20.0 * std::pow(1000.0, n);
    case kEqKindGain:
        return (2.0 * n - 1.0) * 24.0;
    case kEqKindQ:
        return 0.1 * std::pow(180.0, n);
    case kEqKindOutput:
        return (2.0 * n - 1.0) * 18.0;
    case kEqKindThreshold:
        return 60.0 * n - 60.0;
    case kEqKindRange:
        return 24.0 * n;
    case kEqKindAttack:
        return 0.2 * std::pow(2500.0, n);
    case kEqKindRelease:
        return 5.0 * std::pow(800.0, n);
    default:
        return n;
    }
}

double EqKindToNormalized(int32_t kind, double x)
{
    if (std::isnan(x))
        return 0.0;
    double q;
    // The logarithmic kinds first raise x to their minimum, because the logarithm needs a positive
    // argument. 250 Hz gives ln 12.5 / ln 1000 = 0.366. Attack and release have no upper limit
    // here; an attack of 1,000 ms gives about 1.09, which the final clamp turns into 1.
    switch (kind) {
    case kEqKindFreq:
        q = std::log(std::min(std::max(x, 20.0), 20000.0) / 20.0) / std::log(1000.0);
        break;
    case kEqKindGain:
        q = (x / 24.0 + 1.0) / 2.0;
        break;
    case kEqKindQ:
        q = std::log(std::min(std::max(x, 0.1), 18.0) / 0.1) / std::log(180.0);
        break;
    case kEqKindOutput:
        q = (x / 18.0 + 1.0) * 0.5;
        break;
    case kEqKindThreshold:
        q = (x + 60.0) / 60.0;
        break;
    case kEqKindRange:
        q = x / 24.0;
        break;
    case kEqKindAttack:
        q = std::log(std::max(x, 0.2) / 0.2) / std::log(2500.0);
        break;
    case kEqKindRelease:
        q = std::log(std::max(x, 5.0) / 5.0) / std::log(800.0);
        break;
    default:
        q = x;
        break;
    }
    return Clamp01(q);
}

void EqKindFormat(int32_t kind, double n, char* out, size_t size)
{
    // A host may pass any double: the text is that of the value clamped to 0..1 (NaN as 0).
    const double x = EqKindToPlain(kind, Clamp01(n));
    char buf[64];
    const char* unit = "";
    int len = 0;
    switch (kind) {
    case kEqKindFreq:
        if (x >= 1000.0) {
            len = FormatFixed(buf, sizeof buf, x / 1000.0, 2);
            unit = " kHz";
        } else {
            len = FormatFixed(buf, sizeof buf, x, 1);
            unit = " Hz";
        }
        break;
    case kEqKindGain:
    case kEqKindOutput:
        // "%+.1f": a sign in front of every number that has none.
        buf[0] = '+';
        // The cap of 62 leaves room for the sign in front and the zero at the end.
        len = std::min(FormatFixed(buf + 1, sizeof buf - 1, x, 1), static_cast<int>(sizeof buf) - 2);
        // A negative number brings its own sign, so "+-12.0" moves left by one, zero included, and
        // len stays 5. Otherwise the plus adds one to len.
        if (buf[1] == '-')
            std::memmove(buf, buf + 1, static_cast<size_t>(len) + 1);
        else
            ++len;
        unit = " dB";
        break;
    case kEqKindQ:
        len = FormatFixed(buf, sizeof buf, x, 2);
        break;
    case kEqKindThreshold:
    case kEqKindRange:
        len = FormatFixed(buf, sizeof buf, x, 1);
        unit = " dB";
        break;
    case kEqKindAttack:
    case kEqKindRelease:
        if (x >= 1000.0) {
            len = FormatFixed(buf, sizeof buf, x / 1000.0, 2);
            unit = " s";
        } else {
            len = FormatFixed(buf, sizeof buf, x, 1);
            unit = " ms";
        }
        break;
    default:
        len = FormatFixed(buf, sizeof buf, x, 2);
        break;
    }
    // Appends as much of the unit as fits and keeps the last byte for the zero.
    size_t k = std::min(static_cast<size_t>(len), sizeof buf - 1);
    for (; k < sizeof buf - 1 && *unit; ++k)
        buf[k] = *unit++;
    buf[k] = 0;
    Copy(out, size, buf);
}

bool EqKindFromString(int32_t kind, const char* text, double& n)
{
    double x = 0.0;
    const char* end = nullptr;
    if (!text || !ParseDouble(text, x, &end) || !std::isfinite(x))
        return false;
    // The k may stand anywhere in the text, so "2.5k" and "2.5 kHz" both mean 2,500 Hz.
    if (kind == kEqKindFreq) {
        if (std::strchr(text, 'k'))
            x *= 1000.0;
    } else if (kind == kEqKindAttack || kind == kEqKindRelease) {
        // "2.00 s" as the texts show long times: seconds; "ms" or no unit: milliseconds.
        const char* p = end;
        while (*p == ' ' || *p == '\t')
            ++p;
        // The s must not be followed by another letter to count as the unit; "ms" already fails on
        // its first letter.
        if (p[0] == 's' && !((p[1] >= 'a' && p[1] <= 'z') || (p[1] >= 'A' && p[1] <= 'Z')))
            x *= 1000.0;
    }
    // Numbers outside the range are accepted and clamped: "30 kHz" gives 1.
    n = EqKindToNormalized(kind, x);
    return true;
}

double EqPlainToNormalized(uint32_t id, double plain)
{
    switch (EqParamClassOf(id)) {
    case EqParamClass::Switch:
    case EqParamClass::Bypass:
        // Exactly 0.5 and NaN both count as off.
        return plain > 0.5 ? 1.0 : 0.0;
    case EqParamClass::TypeList: {
        // The negated test also catches NaN, which must not reach the cast below.
        if (!(plain >= 0.0))
            return EqTypeToNormalized(0);
        // The cast drops fractions, so 6.9 selects code 6, and values above 13 select 13.
        const double t = std::min(plain, 13.0);
        return EqTypeToNormalized(static_cast<EqFilterType>(t));
    }
    case EqParamClass::Mapped:
        return EqKindToNormalized(EqParamValueKind(id), plain);
    default:
        return 0.0;
    }
}

// Mapped ids are not clamped, so an n outside 0 to 1 gives a plain value outside the range. An id
// without a parameter returns n itself, whereas EqPlainToNormalized gives 0 for it.
double EqNormalizedToPlain(uint32_t id, double n)
{
    switch (EqParamClassOf(id)) {
    case EqParamClass::Switch:
    case EqParamClass::Bypass:
        return n > 0.5 ? 1.0 : 0.0;
    case EqParamClass::TypeList:
        return EqTypeFromNormalized(n);
    case EqParamClass::Mapped:
        return EqKindToPlain(EqParamValueKind(id), n);
    default:
        return n;
    }
}

}  // namespace qelmar::eq
