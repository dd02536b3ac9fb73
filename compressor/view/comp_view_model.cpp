#include "comp_view_model.h"

namespace qelmar {

CompViewModel::CompViewModel()
{
    for (int i = 0; i < kCompParamCount; ++i)
        values[i] = kCompParams[i].defaultValue;
}

double CompModelNormalized(int32_t id, double plain)
{
    if (id < 0 || id >= kCompParamCount)
        return 0.0;
    const double n = RowToNormalized(kCompParams[id], plain);
    if (!(n > 0.0))
        return 0.0;
    return n < 1.0 ? n : 1.0;
}

namespace {

struct HitRect {
    double left, right, top, bottom;
    int32_t kind;
    int32_t id;
};

// Tested in order; the first match wins where rectangles overlap.
const HitRect kHitRects[] = {
    {545, 725, 604, 632, kCompHitSidechainSwitch, kCompExtSidechain},
    {1076, 1164, 8, 38, kCompHitBypass, kCompBypass},
    {902, 956, 8, 38, kCompHitAB, -1},
    {970, 1160, 434, 586, kCompHitKnob, kCompThreshold},
    {780, 970, 434, 586, kCompHitKnob, kCompRatio},
    {590, 780, 434, 586, kCompHitKnob, kCompAttack},
    {400, 590, 434, 586, kCompHitKnob, kCompRelease},
    {210, 400, 434, 586, kCompHitKnob, kCompMakeup},
    {20, 210, 434, 586, kCompHitKnob, kCompMix},
    {40, 215, 590, 648, kCompHitKnob, kCompKnee},
    {210, 385, 590, 648, kCompHitKnob, kCompScHpf},
    {380, 555, 590, 648, kCompHitKnob, kCompStereoLink},
};

uint64_t Pack(int32_t kind, int32_t id)
{
    return static_cast<uint64_t>(static_cast<uint32_t>(kind)) | (static_cast<uint64_t>(static_cast<uint32_t>(id)) << 32);
}

}  // namespace

uint64_t CompHitTest(double x, double y)
{
    for (const HitRect& r : kHitRects) {
        if (r.left <= x && x < r.right && r.top <= y && y < r.bottom)
            return Pack(r.kind, r.id);
    }
    return Pack(kCompHitNone, -1);
}

const PresetListLayout& CompPresetLayout()
{
    static const PresetListLayout layout = [] {
        PresetListLayout l = MakePresetListLayout(kCompPresetButtonX, kCompPresetButtonY, kCompPresetButtonW,
                                                  kCompPresetButtonH);
        l.listX = kCompPresetListX;
        l.listY = kCompPresetListY;
        l.listW = kCompPresetListW;
        l.rowH = kCompPresetRowH;
        l.visibleRows = kCompPresetVisibleRows;
        l.deleteFromX = kCompPresetDeleteX;
        return l;
    }();
    return layout;
}

bool CompInPresetButton(double x, double y) { return InPresetButton(CompPresetLayout(), x, y); }

int32_t CompPresetListRows(const PresetMenuState& menu) { return PresetListRows(CompPresetLayout(), menu); }

int32_t CompPresetListIndexAt(const PresetMenuState& menu, double x, double y)
{
    return PresetListIndexAt(CompPresetLayout(), menu, x, y);
}

int32_t CompPresetMaxScroll(const PresetMenuState& menu) { return PresetListMaxScroll(CompPresetLayout(), menu); }

}  // namespace qelmar
