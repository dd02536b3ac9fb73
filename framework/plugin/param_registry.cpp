/*
 * Turns a plug-in's parameter table into host parameters, one per row, in table order.
 * Registration picks a parameter type from the row's kind, sets its default and hands it to the
 * container. Continuous values and meters keep pointers to their row and to the table's hooks, and
 * consult them on each later conversion or display. What those pointers refer to must therefore
 * outlive the parameters, though the table struct itself need not.
 */
#include "framework/plugin/param_registry.h"

#include "framework/dsp_math.h"
#include "base/source/fstring.h"
#include "pluginterfaces/base/ustring.h"

#include <cstring>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace qelmar {
namespace {

// Number texts are ASCII; anything else cannot be part of a number.
void NarrowAscii(const TChar* text, char* out, int size)
{
    int i = 0;
    // Null text gives an empty string. Each 16-bit unit outside ASCII becomes one '?', so a
    // character stored as a surrogate pair gives two.
    for (; text && i < size - 1 && text[i]; ++i)
        out[i] = text[i] < 128 ? static_cast<char>(text[i]) : '?';
    out[i] = 0;
}

// A list whose text lookup takes any value a host passes (the SDK's indexes its strings unchecked).
class BoundedListParam : public StringListParameter {
public:
    using StringListParameter::StringListParameter;

    void toString(ParamValue normalized, String128 string) const override
    {
        StringListParameter::toString(Clamp01(normalized), string);
    }
};

// One continuous value: converted and shown by its row, or by the table's hooks.
class MapParam : public Parameter {
public:
    MapParam(const TChar* title, ParamID id, int32 flags, const ParamRow* row, ParamFormatter formatter,
             const ParamValueHooks* values)
        : Parameter(title, id, nullptr, 0.0, 0, flags, kRootUnitId), row(row), formatter(formatter), values(values)
    {}

    void toString(ParamValue normalized, String128 string) const SMTG_OVERRIDE
    {
        char text[64];
        if (formatter)
            formatter(static_cast<int>(getInfo().id), normalized, text, sizeof text);
        else
            RowFormat(*row, normalized, text, sizeof text);
        UString(string, 128).fromAscii(text);
    }

    bool fromString(const TChar* string, ParamValue& normalized) const SMTG_OVERRIDE
    {
        // The hook also sees null input, as an empty string, and decides alone whether to accept
        // it.
        if (values) {
            char text[256];
            NarrowAscii(string, text, sizeof text);
            return values->parse(static_cast<int>(getInfo().id), text, normalized);
        }
        if (!string)
            return false;
        String text(string);
        text.toMultiByte(kCP_ANSI);
        double plain = 0.0;
        // The pointer refers to the buffer inside text, so text must live until the number is
        // read. "3.5 dB" reads as 3.5.
        const char8* narrow = text.text8();
        if (!narrow || !ParseLeadingNumber(narrow, plain))
            return false;
        normalized = toNormalized(plain);
        return true;
    }

    ParamValue toPlain(ParamValue normalized) const SMTG_OVERRIDE
    {
        // The row is dereferenced only without value hooks, so a table with null rows must supply
        // them, plus a formatter for display.
        return values ? values->toPlain(static_cast<int>(getInfo().id), normalized) : RowToPlain(*row, normalized);
    }

    ParamValue toNormalized(ParamValue plain) const SMTG_OVERRIDE
    {
        return values ? values->toNormalized(static_cast<int>(getInfo().id), plain) : RowToNormalized(*row, plain);
    }

private:
    const ParamRow* row;
    ParamFormatter formatter;
    const ParamValueHooks* values;
};

}  // namespace

void RegisterParamTable(ParameterContainer& params, const ParamTable& table)
{
    for (int i = 0; i < table.count; ++i) {
        const int id = table.ids ? static_cast<int>(table.ids[i]) : i;
        UString128 title;
        String key(table.keys[i]);
        key.toWideString(kCP_ANSI);
        title.assign(key.text16());
        // Rows are found by position and hooks by id: with ids {10, 20}, the second pass uses
        // keys[1] and rows[1] but asks kindOf(20).
        const ParamRow* row = table.rows ? &table.rows[i] : nullptr;
        const ParamKind kind = table.kindOf ? table.kindOf(id) : ParamKind::Continuous;
        Parameter* p = nullptr;
        if (kind == ParamKind::Continuous || kind == ParamKind::Meter) {
            const int32 flags = kind == ParamKind::Meter ? ParameterInfo::kIsReadOnly : ParameterInfo::kCanAutomate;
            auto* mp = new MapParam(title, static_cast<ParamID>(id), flags, row, table.formatter, table.values);
            const double def = table.defaultOf ? table.defaultOf(id) : RowToNormalized(*row, row->defaultValue);
            // The constructor was given 0.0 as default, so both the current value and the default
            // the host reads are set here.
            mp->setNormalized(def);
            mp->getInfo().defaultNormalizedValue = def;
            p = mp;
        } else if (kind == ParamKind::List) {
            auto* list = new BoundedListParam(title, static_cast<ParamID>(id), nullptr,
                                              ParameterInfo::kCanAutomate | ParameterInfo::kIsList);
            // A List row needs listItem. Each appended name adds a step, so three names end with a
            // step count of 2.
            for (int item = 0; const char* name = table.listItem(id, item); ++item) {
                String128 text;
                UString(text, 128).fromAscii(name);
                list->appendString(text);
            }
            const double def = table.defaultOf ? table.defaultOf(id) : 0.0;
            list->setNormalized(def);
            list->getInfo().defaultNormalizedValue = def;
            p = list;
        } else {
            // Without defaultOf, the row's plain default is used directly as the normalized value:
            // 0 is off, 1 is on.
            const double def = table.defaultOf ? table.defaultOf(id) : row->defaultValue;
            const int32 flags = kind == ParamKind::Bypass ? (ParameterInfo::kCanAutomate | ParameterInfo::kIsBypass)
                                                          : ParameterInfo::kCanAutomate;
            p = new Parameter(title, static_cast<ParamID>(id), nullptr, def, 1, flags, kRootUnitId);
        }
        // The container takes over the reference from new, so nothing is released here.
        params.addParameter(p);
    }
}

}  // namespace qelmar
