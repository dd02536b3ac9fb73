/*
 * Does the value mapping, display text and number reading for a ParamSpec. Formatting starts from
 * SpecToPlain, and both text directions rest on the locale-free functions of number_text.
 */
#include "param_spec.h"
#include "number_text.h"

#include <cmath>

namespace qelmar {

double SpecToPlain(const ParamSpec& spec, double n)
{
    if (spec.logScale)
        return spec.min * std::pow(spec.max / spec.min, n);
    // A range of -24 to 24 at n = 0.75 gives 36 - 24 = 12.
    return n * (spec.max - spec.min) + spec.min;
}

double SpecToNormalized(const ParamSpec& spec, double v)
{
    // The inverse of SpecToPlain: 200 in a log range of 20 to 2000 is log 10 / log 100 = 0.5.
    // Equal min and max would divide by zero.
    double q = spec.logScale ? std::log(v / spec.min) / std::log(spec.max / spec.min)
                             : (v - spec.min) / (spec.max - spec.min);
    if (!(q > 0.0))
        return 0.0;
    return q >= 1.0 ? 1.0 : q;
}

void SpecFormat(const ParamSpec& spec, double normalized, char* out, int size)
{
    if (size <= 0)
        return;
    // "%.*f%s" into a 64-byte buffer, as the display texts are specified.
    char buf[64];
    int n = FormatFixed(buf, sizeof buf, SpecToPlain(spec, normalized), spec.precision);
    if (n > 63)
        n = 63;
    const char* unit = spec.unit ? spec.unit : "";
    for (; n < 63 && *unit; ++n)
        buf[n] = *unit++;
    buf[n] = 0;
    int i = 0;
    for (; i < size - 1 && buf[i]; ++i)
        out[i] = buf[i];
    out[i] = 0;
}

bool ParseLeadingNumber(const char* text, double& value)
{
    if (!text)
        return false;
    double v = 0.0;
    // "inf", "nan" and overflowing texts such as "1e999" parse but are refused here, leaving value
    // untouched.
    if (!ParseDouble(text, v) || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

}  // namespace qelmar
