/*
 * Supplies the model's starting values and answers what lies under a point. CompHitTest walks a
 * fixed table of rectangles and packs kind and id into one number for the view logic to take
 * apart. The preset functions pass one shared layout to the general list code, so drawing and
 * hit-testing use the same geometry.
 */
#include "compressor/view/comp_view_model.h"

#include "framework/dsp_math.h"

namespace qelmar::compressor {

CompViewModel::CompViewModel()
{
    for (int i = 0; i < kCompParamCount; ++i)
        values[i] = kCompParams[i].defaultValue;
}

double CompModelNormalized(int32_t id, double plain)
{
    if (id < 0 || id >= kCompParamCount)
        return 0.0;
    return Clamp01(RowToNormalized(kCompParams[id], plain));
}

namespace {

// One clickable area; id is -1 where no parameter belongs to it.
struct HitRect {
    CompRect rect;
    int32_t kind;
    int32_t id;
};

// Tested in order; the first match wins where rectangles overlap.
const HitRect kHitRects[] = {
    {kCompSidechainSwitchRect, kCompHitSidechainSwitch, kCompExtSidechain},
    {kCompBypassRect, kCompHitBypass, kCompBypass},
    {kCompABRect, kCompHitAB, -1},
    {CompBandKnobCell(0), kCompHitKnob, kCompBandKnobs[0]},
    {CompBandKnobCell(1), kCompHitKnob, kCompBandKnobs[1]},
    {CompBandKnobCell(2), kCompHitKnob, kCompBandKnobs[2]},
    {CompBandKnobCell(3), kCompHitKnob, kCompBandKnobs[3]},
    {CompBandKnobCell(4), kCompHitKnob, kCompBandKnobs[4]},
    {CompBandKnobCell(5), kCompHitKnob, kCompBandKnobs[5]},
    {CompSmallKnobCell(0), kCompHitKnob, kCompSmallKnobs[0]},
    {CompSmallKnobCell(1), kCompHitKnob, kCompSmallKnobs[1]},
    {CompSmallKnobCell(2), kCompHitKnob, kCompSmallKnobs[2]},
};

uint64_t Pack(int32_t kind, int32_t id)
{
    // Kind 5 with id -1 gives 0xFFFFFFFF00000005, from which CompHitIdOf gets -1 back.
    return static_cast<uint64_t>(static_cast<uint32_t>(kind)) |
           (static_cast<uint64_t>(static_cast<uint32_t>(id)) << 32);
}

}  // namespace

uint64_t CompHitTest(double x, double y)
{
    // Order matters at x 545 to 555, where the sidechain switch covers the end of the third small
    // cell, and at x 210 to 215, where the first small cell wins over the second.
    for (const HitRect& h : kHitRects) {
        const CompRect& r = h.rect;
        // Half-open edges give x = 970 to band slot 0 alone, as slot 1 spans 780 up to but
        // excluding 970.
        if (r.x <= x && x < r.x + r.w && r.y <= y && y < r.y + r.h)
            return Pack(h.kind, h.id);
    }
    return Pack(kCompHitNone, -1);
}

const PresetListLayout& CompPresetLayout()
{
    // Built on the first call and kept for the rest of the program, so the returned reference
    // stays valid.
    static const PresetListLayout layout = [] {
        PresetListLayout l =
            MakePresetListLayout(kCompPresetButtonX, kCompPresetButtonY, kCompPresetButtonW, kCompPresetButtonH);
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

bool CompInPresetButton(double x, double y)
{
    return InPresetButton(CompPresetLayout(), x, y);
}

int32_t CompPresetListRows(const PresetMenuState& menu)
{
    return PresetListRows(CompPresetLayout(), menu);
}

int32_t CompPresetListIndexAt(const PresetMenuState& menu, double x, double y)
{
    return PresetListIndexAt(CompPresetLayout(), menu, x, y);
}

int32_t CompPresetMaxScroll(const PresetMenuState& menu)
{
    return PresetListMaxScroll(CompPresetLayout(), menu);
}

}  // namespace qelmar::compressor
