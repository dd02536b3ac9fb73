#include "framework/number_text.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace qelmar {
namespace {

int Finish(char* out, size_t size, const char* buf, const char* end)
{
    size_t n = static_cast<size_t>(end - buf);
    // Must come first: size - 1 would wrap around for 0. out is not touched then, only the length
    // is reported.
    if (size == 0)
        return static_cast<int>(n);
    size_t k = n < size - 1 ? n : size - 1;
    std::memcpy(out, buf, k);
    out[k] = 0;
    return static_cast<int>(n);
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsHexDigit(char c)
{
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Power of the leading non-zero digit of a matched number (of two for hex, of ten otherwise),
// saturated; a number out of range is an overflow when this is positive, else an underflow.
long long MagnitudeOf(const char* p, const char* end, bool hex)
{
    long long lead = 0;
    bool found = false, point = false;
    long long fraction = 0;
    for (; p < end; ++p) {
        const char c = *p;
        if (c == '.') {
            point = true;
            continue;
        }
        if (!(hex ? IsHexDigit(c) : IsDigit(c)))
            break;
        if (point)
            ++fraction;
        // In "0.005" the 5 is the third decimal, so lead is -3; in "500" the 5 sets 0 and the two
        // zeros raise it to 2.
        if (!found && c != '0') {
            found = true;
            lead = point ? -fraction : 0;
        } else if (found && !point) {
            ++lead;
        }
    }
    if (!found)
        return -1;
    // One hex digit spans four binary places, while the exponent after p already counts powers of
    // two.
    if (hex)
        lead *= 4;
    long long exponent = 0;
    if (p < end && (*p == 'e' || *p == 'E' || *p == 'p' || *p == 'P')) {
        ++p;
        const bool negative = *p == '-';
        if (*p == '+' || *p == '-')
            ++p;
        // Digits past the cap are skipped but still consumed, so a very long exponent cannot
        // overflow.
        for (; p < end && IsDigit(*p); ++p)
            if (exponent < 1000000000)
                exponent = exponent * 10 + (*p - '0');
        if (negative)
            exponent = -exponent;
    }
    return lead + exponent;
}

// The exponent marker of a matched number whose exponent has no digit after its one sign
// ("0x1p+-2"), or null: such a number ends before the marker, as strtod ends it.
const char* MalformedExponent(const char* p, const char* end, bool hex)
{
    if (!hex && !(IsDigit(*p) || *p == '.'))
        return nullptr;
    for (const char* m = p; m < end; ++m) {
        if (hex ? (*m == 'p' || *m == 'P') : (*m == 'e' || *m == 'E')) {
            const char* q = m + 1;
            if (q < end && (*q == '+' || *q == '-'))
                ++q;
            return q < end && IsDigit(*q) ? nullptr : m;
        }
    }
    return nullptr;
}

}  // namespace

int FormatFixed(char* out, size_t size, double value, int precision)
{
    // The largest double has 309 integer digits; with sign and point that leaves room for 89
    // decimals. A text that does not fit comes out empty with length 0.
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, precision < 0 ? 6 : precision);
    if (r.ec != std::errc())
        return Finish(out, size, buf, buf);
    return Finish(out, size, buf, r.ptr);
}

int FormatGeneral(char* out, size_t size, double value, int precision)
{
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, precision < 0 ? 6 : precision);
    if (r.ec != std::errc())
        return Finish(out, size, buf, buf);
    return Finish(out, size, buf, r.ptr);
}

bool ParseDouble(const char* text, double& value, const char** end)
{
    if (!text)
        return false;
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    if (*p == '+' || *p == '-')
        return false;
    const char* last = p + std::strlen(p);
    double v = 0.0;
    std::from_chars_result r{p, std::errc::invalid_argument};
    bool hex = false;
    // "0x1.8p3": a hexadecimal number; "0x" with no hex digit after it reads as the 0 alone.
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && (IsHexDigit(p[2]) || (p[2] == '.' && IsHexDigit(p[3])))) {
        r = std::from_chars(p + 2, last, v, std::chars_format::hex);
        hex = r.ec != std::errc::invalid_argument;
    }
    if (!hex)
        r = std::from_chars(p, last, v, std::chars_format::general);
    if (r.ec == std::errc::invalid_argument)
        return false;
    const char* digits = hex ? p + 2 : p;
    if (const char* marker = MalformedExponent(digits, r.ptr, hex))
        r = std::from_chars(digits, marker, v, hex ? std::chars_format::hex : std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range)
        v = MagnitudeOf(digits, r.ptr, hex) > 0 ? HUGE_VAL : 0.0;
    value = negative ? -v : v;
    if (end)
        *end = r.ptr;
    return true;
}

}  // namespace qelmar
