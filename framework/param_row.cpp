/*
 * Maps a row's values between normalized and plain and turns them into text and back. RowFormat
 * goes through RowToPlain and FormatFixed; ParseLeadingNumber narrows ParseDouble to finite
 * numbers.
 */
#include "framework/param_row.h"
#include "framework/number_text.h"

#include <cmath>

namespace qelmar {

double RowToPlain(const ParamRow& row, double n)
{
    // Equal steps of n multiply the value: 20 to 20000 at n = 0.5 gives about 632. min must not be
    // 0.
    if (row.logScale)
        return row.min * std::pow(row.max / row.min, n);
    return n * (row.max - row.min) + row.min;
}

double RowToNormalized(const ParamRow& row, double v)
{
    double q = row.logScale ? std::log(v / row.min) / std::log(row.max / row.min) : (v - row.min) / (row.max - row.min);
    // Written negated so that NaN, as from the log of a negative ratio, also ends here.
    if (!(q > 0.0))
        return 0.0;
    return q >= 1.0 ? 1.0 : q;
}

void RowFormat(const ParamRow& row, double normalized, char* out, int size)
{
    if (size <= 0)
        return;
    // "%.*f%s" into a 64-byte buffer: longer texts are cut at 63 characters.
    char buf[64];
    int n = FormatFixed(buf, sizeof buf, RowToPlain(row, normalized), row.precision);
    // FormatFixed reports the uncut length, which can exceed the buffer.
    if (n > 63)
        n = 63;
    const char* unit = row.unit ? row.unit : "";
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
    if (!ParseDouble(text, v) || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

}  // namespace qelmar
