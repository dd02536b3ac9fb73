/*
 * Builds a compressor view for offscreen drawing, fed by an in-memory port instead of a running
 * processor. The port holds normalized parameter values and one fixed meter block. The view is
 * created on that port and reads its model first; a loop then alternates between setting a gain
 * reduction and ticking the logic. The preset menu is written last, straight into the model.
 */
#include "compressor/view/tools/comp_demo_state.h"

#include "framework/ui/tools/render.h"

#include <cmath>

namespace qelmar::compressor {
namespace {

class TypicalHost final : public CompParamPort {
public:
    TypicalHost()
    {
        const double plain[kCompParamCount] = {-22, 3.5, 8, 120, 8, 4, 100, 80, 0, 100, 0, 6.5};
        for (int i = 0; i < kCompParamCount; ++i)
            values[i] = CompPlainToNormalized(i, plain[i]);
        block.inputPeakDb = -9.5f;
        block.inputRmsDb = -18.0f;
        block.outputPeakDb = -7.8f;
        block.outputRmsDb = -15.0f;
        block.heldOutputPeakDb = -5.2f;
    }
    // An id past the table reads as 0.0 and is ignored on write, so neither call can index outside
    // values.
    double getParamNormalized(uint32_t id) override { return id < kCompParamCount ? values[id] : 0.0; }
    void setParamNormalized(uint32_t id, double v) override
    {
        if (id < kCompParamCount)
            values[id] = v;
    }
    void beginEdit(uint32_t) override {}
    void performEdit(uint32_t, double) override {}
    void endEdit(uint32_t) override {}
    bool readMeters(CompMeterBlock& out) override
    {
        out = block;
        return true;
    }

    double values[kCompParamCount];
    CompMeterBlock block;
};

}  // namespace

std::shared_ptr<CompParamPort> MakeTypicalCompHost()
{
    return std::make_shared<TypicalHost>();
}

DesignView* MakeTypicalCompView(const VSTGUI::CRect& rect, bool presetListOpen)
{
    InitOffscreenVstgui();
    auto host = MakeTypicalCompHost();
    CompParamPort* h = host.get();
    DesignView* view = CreateCompView(rect, host);
    GiveEmbeddedLogo(*view);
    CompViewLogic* logic = CompViewLogicOf(view);
    logic->readModel();
    for (int i = 0; i < 220; ++i) {
        // The product of the two sines stays within -1 .. 1, so gr stays within 1 .. 11, starting
        // at 6 for i = 0.
        const double gr = 6 + 5 * std::sin(i * 0.09) * std::sin(i * 0.023);
        // Set before the tick, so that a read of the port during the tick gets this round's value.
        h->setParamNormalized(kCompGainReduction, CompPlainToNormalized(kCompGainReduction, gr > 0 ? gr : 0));
        logic->tick();
    }
    PresetMenuState& menu = logic->model.presetMenu;
    for (const char* name : {"قرآن", "نشيد", "بودكاست", "خام"})
        menu.entries.push_back(PresetEntry{name, false, ""});
    menu.entries.push_back(PresetEntry{"Friday talk", true, "x"});
    menu.currentName = "نشيد";
    menu.open = presetListOpen;
    menu.hoverRow = presetListOpen ? 1 : -1;
    return view;
}

}  // namespace qelmar::compressor
