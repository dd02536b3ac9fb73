/*
 * Turns pointer, wheel, key and timer input into parameter edits on the port and into model state
 * for the painters. Knob and button edits go out through one gestures object, and the model is
 * then re-read from the port, so the painted values come from the port and not from the input. A
 * press first ends any open edit, is then offered to the preset list, and is hit-tested against
 * the panel only if the list leaves it. A knob press keeps its gesture open until the release or
 * the next press.
 */
#include "maximizer/view/max_view_logic.h"

#include "framework/ui/knob_drag.h"
#include "maximizer/max_factory_presets.h"

#include <algorithm>
#include <cmath>

namespace qelmar::maximizer {

MaxViewLogic::MaxViewLogic(ParamPort* port) : gestures(port), port(port) {}

void MaxViewLogic::buildPresets()
{
    auto s = std::make_unique<PresetStore>(
        MakePresetStore(MaximizerFactoryPresets(), kMaxParams, kMaxParamCount, nullptr, nullptr));
    BindPresetGestures(*s, &gestures);
    store = std::move(s);
    presets.setStore(store.get());
    presets.refresh();
}

void MaxViewLogic::pullFromController()
{
    double n[kMaxParamCount];
    for (int id = 0; id < kMaxParamCount; ++id) {
        const double v = port->getParamNormalized(static_cast<uint32_t>(id));
        // std::clamp would let NaN through, so a non-finite reading is turned into 0, the bottom
        // of the range; a reading of 2 becomes 1.
        n[id] = std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0;
        model.values[id] = MaxNormalizedToPlain(id, n[id]);
    }
    // The comparison is strict, as in toggle: exactly 0.5 reads as off.
    model.bypassOn = n[kMaxBypass] > 0.5;
    model.truePeakOn = n[kMaxTruePeak] > 0.5;
}

void MaxViewLogic::setParam(uint32_t id, double normalized)
{
    gestures.perform(id, normalized);
    pullFromController();
}

namespace {

// Whether pushing v would leave the painted history as it was: full and flat at v.
bool SteadyHistory(const std::vector<float>& h, float v)
{
    // While the history is still filling, a push adds a point and moves the line, so a flat but
    // short history does not count as steady.
    return h.size() >= kMaxHistoryLength && std::all_of(h.begin(), h.end(), [v](float x) { return x == v; });
}

}  // namespace

bool MaxViewLogic::tick()
{
    MaxViewModel& m = model;
    double before[kMaxParamCount];
    std::copy(std::begin(m.values), std::end(m.values), before);
    const bool bypassBefore = m.bypassOn, truePeakBefore = m.truePeakOn;
    const double holds[4] = {m.reductionHold, m.outputPeakHold, m.inputPeakHold, m.reductionMaxHold};

    pullFromController();
    const auto in = static_cast<float>(m.values[kMaxInputPeak]);
    const auto out = static_cast<float>(m.values[kMaxOutputPeak]);
    // Judged before the push: if only the oldest value of a full history differs, the push drops
    // it and the history would look flat although the line has moved.
    bool changed = !SteadyHistory(m.inputHistory, in) || !SteadyHistory(m.outputHistory, out);
    // The live reduction is the floor of the falling hold: after 6 dB, two ticks at 0 leave 5.7.
    m.reductionHold = std::max(m.reductionHold - 0.15, m.values[kMaxGainReduction]);
    m.inputHistory.push_back(in);
    m.outputHistory.push_back(out);
    // Both histories get one push per tick, so the input's size stands for both and one erase each
    // is enough.
    if (m.inputHistory.size() > kMaxHistoryLength) {
        m.inputHistory.erase(m.inputHistory.begin());
        m.outputHistory.erase(m.outputHistory.begin());
    }
    m.outputPeakHold = std::max(m.outputPeakHold, m.values[kMaxOutputPeak]);
    m.inputPeakHold = std::max(m.inputPeakHold, m.values[kMaxInputPeak]);
    m.reductionMaxHold = std::max(m.reductionMaxHold, m.values[kMaxGainReduction]);

    const double holdsAfter[4] = {m.reductionHold, m.outputPeakHold, m.inputPeakHold, m.reductionMaxHold};
    changed = changed || !std::equal(std::begin(before), std::end(before), std::begin(m.values)) ||
              !std::equal(std::begin(holds), std::end(holds), std::begin(holdsAfter)) || bypassBefore != m.bypassOn ||
              truePeakBefore != m.truePeakOn;
    return changed;
}

void MaxViewLogic::closeEdits()
{
    gestures.endAll();
    dragging = false;
}

void MaxViewLogic::toggle(uint32_t id)
{
    // A button is a whole edit, begin to end, so nothing waits for the release.
    gestures.editOnce(id, port->getParamNormalized(id) > 0.5 ? 0.0 : 1.0);
    pullFromController();
}

MaxEventResult MaxViewLogic::mouseDown(double x, double y, uint32_t clickCount)
{
    // A press that arrives while an edit is still open (a lost release) ends it first.
    closeEdits();
    MaxEventResult done;
    done.handled = true;
    done.repaint = true;

    // A press the list does not consume goes on to the panel, so one press on a knob can close the
    // open list and start a drag.
    switch (presets.mouseDown(x, y, done)) {
    case PresetPress::Loaded:
        pullFromController();
        return done;
    case PresetPress::Toggled:
    case PresetPress::Handled:
        return done;
    case PresetPress::None:
        break;
    }

    const MaxHit hit = MaxHitTest(x, y);
    switch (hit.region) {
    case MaxRegion::MeterCaptions:
        dragParam = -1;
        model.outputPeakHold = -48;
        model.inputPeakHold = -48;
        model.reductionMaxHold = 0;
        break;
    case MaxRegion::TruePeakButton:
    case MaxRegion::BypassButton: {
        const uint32_t id = hit.region == MaxRegion::TruePeakButton ? kMaxTruePeak : kMaxBypass;
        dragParam = static_cast<int32_t>(id);
        toggle(id);
        break;
    }
    case MaxRegion::Knob: {
        const auto k = static_cast<uint32_t>(hit.knob);
        dragParam = hit.knob;
        gestures.begin(k);
        // A double click writes the default without starting a drag: the gesture stays open until
        // the release, but moves in between leave the knob alone.
        if (clickCount >= 2) {
            setParam(k, MaxDefaultNormalized(hit.knob));
        } else {
            // Each move is worked out from this start value and y, not from the previous move.
            dragStartValue = port->getParamNormalized(k);
            dragStartY = y;
            dragging = true;
        }
        break;
    }
    default:
        dragParam = -1;
        break;
    }
    return done;
}

MaxEventResult MaxViewLogic::mouseMove(double x, double y, bool fine)
{
    if (dragging && dragParam >= 0) {
        MaxEventResult r;
        setParam(static_cast<uint32_t>(dragParam), KnobDragValue(dragStartValue, dragStartY, y, fine));
        r.handled = r.repaint = true;
        return r;
    }
    return presets.mouseMove(x, y);
}

MaxEventResult MaxViewLogic::mouseUp()
{
    // No repaint is asked for, because ending the edits changes nothing in the model.
    closeEdits();
    MaxEventResult r;
    r.handled = true;
    return r;
}

MaxEventResult MaxViewLogic::wheel(double x, double y, double dy)
{
    MaxEventResult r = presets.wheel(dy);
    if (r.handled)
        return r;
    const MaxHit hit = MaxHitTest(x, y);
    if (hit.region != MaxRegion::Knob || !std::isfinite(dy))
        return r;
    // Set before the drag check, so a wheel turn over the dragged knob is consumed without an
    // edit.
    r.handled = true;
    // The knob being dragged follows the pointer only.
    if (dragging && hit.knob == dragParam)
        return r;
    const auto k = static_cast<uint32_t>(hit.knob);
    gestures.editOnce(k, port->getParamNormalized(k) + kKnobWheelStep * dy);
    pullFromController();
    r.repaint = true;
    return r;
}

MaxEventResult MaxViewLogic::key(MaxKey key, uint32_t character)
{
    return presets.key(key, character);
}

}  // namespace qelmar::maximizer
