#include "number_text.h"

#include <charconv>
#include <cstring>

namespace qelmar {
namespace {

int Finish(char* out, size_t size, const char* buf, const char* end)
{
    size_t n = static_cast<size_t>(end - buf);
    if (size == 0)
        return static_cast<int>(n);
    size_t k = n < size - 1 ? n : size - 1;
    std::memcpy(out, buf, k);
    out[k] = 0;
    return static_cast<int>(n);
}

}  // namespace

int FormatFixed(char* out, size_t size, double value, int precision)
{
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
    double v = 0.0;
    auto r = std::from_chars(p, p + std::strlen(p), v, std::chars_format::general);
    if (r.ec == std::errc::invalid_argument)
        return false;
    if (r.ec == std::errc::result_out_of_range)
        return false;
    value = negative ? -v : v;
    if (end)
        *end = r.ptr;
    return true;
}

}  // namespace qelmar
