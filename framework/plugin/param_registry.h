// Registers one host parameter per row of a plug-in's parameter table.
#pragma once

#include "framework/param_row.h"

#include "public.sdk/source/vst/vstparameters.h"

#include <cstdint>

namespace qelmar {

enum class ParamKind {
    Continuous,  // MapParam, automatable
    Meter,       // MapParam, read-only
    Bypass,      // plain Parameter, one step, automatable bypass
    Switch,      // plain Parameter, one step, automatable
    List,        // StringListParameter of the table's list items, automatable
};

// Optional display text of a value (replaces "%.*f%s"); writes at most size-1 characters.
using ParamFormatter = void (*)(int id, double normalized, char* out, int size);

// Conversions of a table whose values do not follow ParamRow rules.
struct ParamValueHooks {
    double (*toPlain)(int id, double normalized);
    double (*toNormalized)(int id, double plain);
    // Reads a value from text (characters outside ASCII given as '?'); false leaves normalized.
    bool (*parse)(int id, const char* text, double& normalized);
};

// Hooks take the parameter id; keys and rows are indexed by position (the id unless ids is set).
struct ParamTable {
    const ParamRow* rows;     // null when values and defaultOf cover every row
    const char* const* keys;  // title of each row
    int count;
    ParamKind (*kindOf)(int id);
    double (*defaultOf)(int id);    // default normalized value; null: the row's (its plain default for Bypass/Switch)
    ParamFormatter formatter;       // null: "%.*f%s"
    const uint32_t* ids = nullptr;  // id of each row; null: ids 0..count-1
    const ParamValueHooks* values = nullptr;              // null: the rows' mapping and "%lf" reading
    const char* (*listItem)(int id, int item) = nullptr;  // names of a List row, null after the last
};

// Adds count parameters to the container, in table order.
void RegisterParamTable(Steinberg::Vst::ParameterContainer& params, const ParamTable& table);

}  // namespace qelmar
