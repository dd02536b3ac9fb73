/*
 * Turns mouse, wheel, key and timer events into parameter edits and refreshes the model the
 * painters read. An edit goes through gestures to the port, and readModel then reads the port
 * back, so the model shows what the port reports, not what was asked for. The preset list is
 * offered presses and wheel turns before the knobs are. A knob press opens a gesture that stays
 * open until closeEdits.
 */
#include "compressor/view/comp_view_logic.h"

#include "compressor/comp_factory_presets.h"
#include "framework/dsp_math.h"
#include "framework/ui/knob_drag.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace qelmar::compressor {
namespace {

// Maps NaN and both infinities to -120 dB, so the model holds finite levels.
float SafeLevel(float db)
{
    return std::isfinite(db) ? db : -120.0f;
}

}  // namespace

CompViewLogic::CompViewLogic(CompParamPort* host) : gestures(host), host(host) {}

double CompViewLogic::normalizedOf(int32_t id)
{
    return host ? Clamp01(host->getParamNormalized(static_cast<uint32_t>(id))) : 0.0;
}

void CompViewLogic::buildPresets()
{
    // The store is assigned as a whole, so the gestures are bound after this line; a binding made
    // earlier would go with the old store.
    presets = MakePresetStore(CompressorFactoryPresets(), kCompParams, kCompParamCount, nullptr, nullptr);
    if (host)
        BindPresetGestures(presets, &gestures);
    list.setStore(&presets);
    list.refresh();
}

void CompViewLogic::readModel()
{
    if (!host)
        return;
    for (int32_t id = 0; id < kCompParamCount; ++id)
        model.values[id] = RowToPlain(kCompParams[id], normalizedOf(id));
    model.bypass = normalizedOf(kCompBypass) > 0.5;
    model.extSidechain = normalizedOf(kCompExtSidechain) > 0.5;
    // Reading into a copy keeps raw levels out of the model, and a failed read leaves the model as
    // it was.
    CompMeterBlock block = model.meterCopy;
    if (host->readMeters(block)) {
        block.inputPeakDb = SafeLevel(block.inputPeakDb);
        block.inputRmsDb = SafeLevel(block.inputRmsDb);
        block.outputPeakDb = SafeLevel(block.outputPeakDb);
        block.outputRmsDb = SafeLevel(block.outputRmsDb);
        block.heldOutputPeakDb = SafeLevel(block.heldOutputPeakDb);
        model.meterCopy = block;
        model.haveMeters = true;
    }
}

bool CompViewLogic::tick()
{
    double before[kCompParamCount];
    std::copy(std::begin(model.values), std::end(model.values), before);
    const bool bypass = model.bypass, ext = model.extSidechain, haveMeters = model.haveMeters;
    const CompMeterBlock meters = model.meterCopy;

    readModel();
    const auto gr = static_cast<float>(model.values[kCompGainReduction]);
    // Each push shifts the drawn history, so a repaint is needed until all 220 entries equal the
    // new value. With the view's 50 ms timer a constant reading takes about 11 seconds to settle.
    std::vector<float>& h = model.grHistory;
    // A full history that holds only this value looks the same after the push.
    const bool steady =
        h.size() >= kCompGrHistoryMax && std::all_of(h.begin(), h.end(), [gr](float v) { return v == gr; });
    h.push_back(gr);
    if (h.size() > kCompGrHistoryMax)
        h.erase(h.begin(), h.begin() + static_cast<std::ptrdiff_t>(h.size() - kCompGrHistoryMax));

    return !steady || bypass != model.bypass || ext != model.extSidechain || haveMeters != model.haveMeters ||
           std::memcmp(&meters, &model.meterCopy, sizeof meters) != 0 ||
           !std::equal(std::begin(before), std::end(before), std::begin(model.values));
}

void CompViewLogic::setParam(int32_t id, double normalized)
{
    if (!host || id < 0 || id >= kCompParamCount)
        return;
    gestures.perform(static_cast<uint32_t>(id), normalized);
    readModel();
}

void CompViewLogic::closeEdits()
{
    gestures.endAll();
    dragging = false;
}

CompEventResult CompViewLogic::mouseDown(double x, double y, int32_t clickCount)
{
    // A press that arrives while an edit is still open (a lost release) ends it first, also
    // when the press lands on the preset list.
    closeEdits();
    CompEventResult r;
    // The list goes first because a full open list reaches from y 44 to 524 and overlaps knob
    // cells that start at y 434.
    switch (list.mouseDown(x, y, r)) {
    case PresetPress::Loaded:
        readModel();
        return r;
    case PresetPress::Toggled:
    case PresetPress::Handled:
        return r;
    case PresetPress::None:
        break;
    }

    const uint64_t hit = CompHitTest(x, y);
    const int32_t kind = CompHitKindOf(hit);
    dragId = CompHitIdOf(hit);
    if (host && (kind == kCompHitSidechainSwitch || kind == kCompHitBypass)) {
        const auto pid = static_cast<uint32_t>(dragId);
        gestures.editOnce(pid, host->getParamNormalized(pid) > 0.5 ? 0.0 : 1.0);
        readModel();
    } else if (host && kind == kCompHitKnob) {
        // Stays open after this call, for a double click too: setParam relies on it, and mouseUp
        // closes it.
        gestures.begin(static_cast<uint32_t>(dragId));
        if (clickCount < 2) {
            dragStartValue = normalizedOf(dragId);
            dragStartY = y;
            dragging = true;
        } else {
            setParam(dragId, CompDefaultNormalized(dragId));
        }
    }
    r.handled = r.repaint = true;
    return r;
}

CompEventResult CompViewLogic::mouseMove(double x, double y, bool shift)
{
    if (dragging) {
        CompEventResult r;
        // Computed from the value and position at the press, not from the previous move, so
        // rounding does not add up over a long drag.
        setParam(dragId, KnobDragValue(dragStartValue, dragStartY, y, shift));
        r.handled = r.repaint = true;
        return r;
    }
    return list.mouseMove(x, y);
}

CompEventResult CompViewLogic::mouseUp()
{
    closeEdits();
    CompEventResult r;
    r.handled = true;
    return r;
}

CompEventResult CompViewLogic::wheel(double x, double y, double deltaY)
{
    CompEventResult r = list.wheel(deltaY);
    if (r.handled)
        return r;
    const uint64_t hit = CompHitTest(x, y);
    if (CompHitKindOf(hit) != kCompHitKnob || !host || !std::isfinite(deltaY))
        return r;
    const int32_t id = CompHitIdOf(hit);
    // Set before the drag check, so a wheel turn over the dragged knob is consumed without an edit
    // or a repaint.
    r.handled = true;
    // The knob being dragged follows the pointer only.
    if (dragging && id == dragId)
        return r;
    // editOnce is used here because setParam leaves opening and closing the gesture to its caller.
    gestures.editOnce(static_cast<uint32_t>(id), normalizedOf(id) + deltaY * kKnobWheelStep);
    readModel();
    r.repaint = true;
    return r;
}

CompEventResult CompViewLogic::key(CompKey key, uint32_t character)
{
    return list.key(key, character);
}

}  // namespace qelmar::compressor
