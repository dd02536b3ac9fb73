// Registers one host parameter per row of a plug-in's ParamRow table.
#pragma once

#include "param_row.h"

#include "public.sdk/source/vst/vstparameters.h"

namespace qelmar {

enum class ParamKind {
    Continuous,  // MapParam, automatable
    Meter,       // MapParam, read-only
    Bypass,      // plain Parameter, one step, automatable bypass
    Switch,      // plain Parameter, one step, automatable
};

// Optional display text of a value (replaces "%.*f%s"); writes at most size-1 characters.
using ParamFormatter = void (*)(int id, double normalized, char* out, int size);

struct ParamTable {
    const ParamRow* specs;
    const char* const* keys;  // title of each id
    int count;
    ParamKind (*kindOf)(int id);
    double (*switchDefault)(int id);  // default normalized value of Bypass/Switch rows; null: the row's default
    ParamFormatter formatter;         // null: "%.*f%s"
};

// Adds count parameters, ids 0..count-1 in order, to the container.
void RegisterParamTable(Steinberg::Vst::ParameterContainer& params, const ParamTable& table);

}  // namespace qelmar
