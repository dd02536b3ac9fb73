// One row of a plug-in's parameter table; the row index is the parameter id.
#pragma once

#include <cstdint>

namespace qelmar {

struct ParamRow {
    const char* label;  // English display label, shown by the views
    double min;
    double max;
    bool logScale;
    double defaultValue;  // plain
    const char* unit;     // suffix after a displayed value (" dB", " ms", ...)
    int32_t precision;    // decimals of a displayed value
};

// Plain value of a normalized one; n is not clamped (extrapolates outside 0..1).
double RowToPlain(const ParamRow& row, double normalized);

// Normalized value in 0..1 of a plain one; NaN and values below the range give 0.
double RowToNormalized(const ParamRow& row, double plain);

// Display text "%.*f%s" of a normalized value, in the "C" locale.
// Writes at most size-1 characters and a terminator.
void RowFormat(const ParamRow& row, double normalized, char* out, int size);

// Reads one number ("%lf" rules, "C" locale: leading blanks skipped, trailing text ignored).
// Returns false for text that does not start with a finite number.
bool ParseLeadingNumber(const char* text, double& value);

}  // namespace qelmar
