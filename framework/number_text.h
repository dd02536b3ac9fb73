// Number texts that never depend on the locale a host has set.
#pragma once

#include <cstddef>

namespace qelmar {

// "%.*f" of value. Returns the length of the whole text, as snprintf does (more than size - 1
// when it was cut); out always holds a terminated text cut to fit.
int FormatFixed(char* out, size_t size, double value, int precision);

// "%.*g" of value (C standard form: 1234567 at precision 6 is "1.23457e+06").
int FormatGeneral(char* out, size_t size, double value, int precision);

// "%lf" rules: skips leading white space, reads one number (decimal, "0x" hexadecimal, inf or
// nan), ignores what follows; a number too large reads as infinity, one too small as 0.
// Returns false when no number starts there; value is untouched then.
bool ParseDouble(const char* text, double& value, const char** end = nullptr);

}  // namespace qelmar
