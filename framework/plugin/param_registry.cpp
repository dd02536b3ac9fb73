#include "param_registry.h"

#include "base/source/fstring.h"
#include "pluginterfaces/base/ustring.h"

#include <cstring>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace qelmar {
namespace {

class MapParam : public Parameter {
public:
    MapParam(const TChar* title, ParamID id, int32 flags, const ParamRow& row, int32 specIndex,
             ParamFormatter formatter)
    : Parameter(title, id, nullptr, 0.0, 0, flags, kRootUnitId), specIndex(specIndex), row(row),
      formatter(formatter)
    {
    }

    void toString(ParamValue normalized, String128 string) const SMTG_OVERRIDE
    {
        char text[64];
        if (formatter)
            formatter(specIndex, normalized, text, sizeof text);
        else
            RowFormat(row, normalized, text, sizeof text);
        UString(string, 128).fromAscii(text);
    }

    bool fromString(const TChar* string, ParamValue& normalized) const SMTG_OVERRIDE
    {
        if (!string)
            return false;
        String text(string);
        text.toMultiByte(kCP_ANSI);
        double plain = 0.0;
        const char8* narrow = text.text8();
        if (!narrow || !ParseLeadingNumber(narrow, plain))
            return false;
        normalized = toNormalized(plain);
        return true;
    }

    ParamValue toPlain(ParamValue normalized) const SMTG_OVERRIDE { return RowToPlain(row, normalized); }

    ParamValue toNormalized(ParamValue plain) const SMTG_OVERRIDE { return RowToNormalized(row, plain); }

    const int32 specIndex;

private:
    const ParamRow& row;
    ParamFormatter formatter;
};

}  // namespace

void RegisterParamTable(ParameterContainer& params, const ParamTable& table)
{
    for (int i = 0; i < table.count; ++i) {
        UString128 title;
        String key(table.keys[i]);
        key.toWideString(kCP_ANSI);
        title.assign(key.text16());
        const ParamRow& row = table.specs[i];
        const ParamKind kind = table.kindOf ? table.kindOf(i) : ParamKind::Continuous;
        Parameter* p = nullptr;
        if (kind == ParamKind::Continuous || kind == ParamKind::Meter) {
            const int32 flags = kind == ParamKind::Meter ? ParameterInfo::kIsReadOnly : ParameterInfo::kCanAutomate;
            auto* mp = new MapParam(title, static_cast<ParamID>(i), flags, row, i, table.formatter);
            const double def = RowToNormalized(row, row.defaultValue);
            mp->setNormalized(def);
            mp->getInfo().defaultNormalizedValue = def;
            p = mp;
        } else {
            const double def = table.switchDefault ? table.switchDefault(i) : row.defaultValue;
            const int32 flags = kind == ParamKind::Bypass ? (ParameterInfo::kCanAutomate | ParameterInfo::kIsBypass)
                                                          : ParameterInfo::kCanAutomate;
            p = new Parameter(title, static_cast<ParamID>(i), nullptr, def, 1, flags, kRootUnitId);
        }
        params.addParameter(p);
    }
}

}  // namespace qelmar
