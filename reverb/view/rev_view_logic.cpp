/*
 * Turns pointer, wheel and keyboard events into parameter edits, preset actions and menu commands,
 * and reports whether a repaint is needed. The port holds the real values; the model caches them
 * as plain values and is read again after writes. A knob press opens a gesture that stays open
 * through the moves until the release or the next press, while one-shot edits open and close
 * theirs within one call. prepare makes the store that the preset list works on, so it belongs
 * before any preset action.
 */
#include "reverb/view/rev_view_logic.h"

#include "framework/presets/preset_files.h"
#include "framework/presets/preset_fs.h"
#include "framework/ui/knob_drag.h"
#include "reverb/rev_factory_presets.h"

#include <algorithm>
#include <cmath>

namespace qelmar::reverb {
namespace {

// The finite test is needed because std::clamp hands NaN back unchanged. NaN and both infinities
// become 0.
double Sanitize(double v)
{
    return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0;
}

}  // namespace

RevViewLogic::RevViewLogic(ParamPort* port) : gestures(port), port(port) {}

void RevViewLogic::buildPresets()
{
    auto s = std::make_unique<PresetStore>(
        MakePresetStore(ReverbFactoryPresets(), kRevParams, kRevParamCount, nullptr, nullptr));
    BindPresetGestures(*s, &gestures);
    store = std::move(s);
    // The list gets a raw pointer. The store sits on the heap, so its address is the same after
    // ownership moved into the member.
    presets.setStore(store.get());
    presets.refresh();
}

void RevViewLogic::pullFromController()
{
    for (int id = 0; id < kRevParamCount; ++id) {
        const double n = Sanitize(port->getParamNormalized(static_cast<uint32_t>(id)));
        model.values[id] = RevNormalizedToPlain(id, n);
    }
    model.bypassOn = port->getParamNormalized(kRevBypass) > 0.5;
}

bool RevViewLogic::tick()
{
    double before[kRevParamCount];
    // The pull overwrites the model in place, so the old values are copied first.
    std::copy(std::begin(model.values), std::end(model.values), before);
    const bool bypassBefore = model.bypassOn;
    pullFromController();
    return bypassBefore != model.bypassOn ||
           !std::equal(std::begin(before), std::end(before), std::begin(model.values));
}

void RevViewLogic::closeEdits()
{
    gestures.endAll();
    dragging = false;
}

void RevViewLogic::setParam(uint32_t id, double normalized)
{
    // Ids 1 to 12 also announce themselves as the learn target, scaled by 255: id 12 is sent as
    // about 0.047. This write goes straight to the port, outside the gestures.
    if (id >= 1 && id <= 12)
        port->setParamNormalized(kRevLearnTarget, std::clamp(id / 255.0, 0.0, 1.0));
    gestures.perform(id, normalized);
    pullFromController();
}

void RevViewLogic::applyNormalizedValues(const std::vector<double>& values)
{
    if (values.size() != static_cast<size_t>(kRevParamCount))
        return;
    for (int id = 0; id < kRevParamCount; ++id) {
        // Uses editOnce rather than setParam, so a bulk write sends no learn target per id and the
        // model is pulled once at the end instead of after each id.
        if (RevIsEditable(id))
            gestures.editOnce(static_cast<uint32_t>(id), values[static_cast<size_t>(id)]);
    }
    pullFromController();
}

std::vector<double> RevViewLogic::currentSet()
{
    std::vector<double> set(static_cast<size_t>(kRevParamCount));
    for (int id = 0; id < kRevParamCount; ++id)
        set[static_cast<size_t>(id)] = port->getParamNormalized(static_cast<uint32_t>(id));
    return set;
}

void RevViewLogic::prepare()
{
    buildPresets();
    pullFromController();
}

void RevViewLogic::runMenuCommand(int32_t item)
{
    switch (item) {
    case kRevCopy:
        copyBuffer = currentSet();
        copyValid = true;
        break;
    case kRevPaste:
        if (copyValid)
            applyNormalizedValues(copyBuffer);
        break;
    case kRevCompareAB: {
        std::vector<double> cur = currentSet();
        // The values in use are saved to the slot being left before the other slot is applied. On
        // the first press B is still empty, so the values stay and only the slot changes; the
        // second press saves them to B and brings A back.
        if (abSlot == 0) {
            snapshotA = std::move(cur);
            if (!snapshotB.empty())
                applyNormalizedValues(snapshotB);
            abSlot = 1;
        } else {
            snapshotB = std::move(cur);
            if (!snapshotA.empty())
                applyNormalizedValues(snapshotA);
            abSlot = 0;
        }
        break;
    }
    case kRevResetAll: {
        std::vector<double> set(static_cast<size_t>(kRevParamCount));
        for (int id = 0; id < kRevParamCount; ++id)
            set[static_cast<size_t>(id)] = Sanitize(RevDefaultNormalized(id));
        applyNormalizedValues(set);
        break;
    }
    case kRevSetDefault: {
        // Opening with "wb" creates a file but not its folder, so the folder is made first. If the
        // open fails, nothing is written.
        MakePresetDirectories(PresetDirectory(kRevPluginId));
        if (std::FILE* f = presetfs::Open(RevUserDefaultPath(), "wb")) {
            WriteRevUserDefault(f, currentSet());
            std::fclose(f);
        }
        break;
    }
    default:
        break;
    }
}

void RevViewLogic::toggle(uint32_t id)
{
    setOnce(id, port->getParamNormalized(id) > 0.5 ? 0.0 : 1.0);
}

void RevViewLogic::setOnce(uint32_t id, double normalized)
{
    // Ends the gesture only when this call opened it, so a gesture already open on the same id is
    // left to its owner.
    const bool opened = gestures.begin(id);
    setParam(id, normalized);
    if (opened)
        gestures.end(id);
}

RevEventResult RevViewLogic::mouseDown(double x, double y, uint32_t clickCount)
{
    // A press that arrives while an edit is still open (a lost release) ends it first.
    closeEdits();
    RevEventResult done;
    done.handled = true;
    done.repaint = true;

    // An open menu takes the press wherever it lands: it closes, and a press outside the items
    // runs no command and reaches no control below.
    if (model.menuOpen) {
        model.menuOpen = false;
        model.menuHover = -1;
        const int32_t item = RevMenuItemAt(x, y);
        if (item >= 0)
            runMenuCommand(item);
        return done;
    }
    const RevHit first = RevHitTest(x, y);
    if (first.kind == kRevHitSettings) {
        model.menuOpen = true;
        model.menuHover = -1;
        return done;
    }
    // The preset list is asked before the panel controls, so a press it takes does not also act on
    // a control at the same point.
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

    lastHit = first;
    if (lastHit.id < 0)
        return done;
    const auto id = static_cast<uint32_t>(lastHit.id);
    switch (lastHit.kind) {
    case kRevHitKnob:
        // Left open on purpose: the moves that follow write inside this gesture, and closeEdits
        // ends it. A double click writes the default and starts no drag.
        gestures.begin(id);
        if (clickCount >= 2) {
            setParam(id, RevDefaultNormalized(lastHit.id));
        } else {
            dragStartValue = port->getParamNormalized(id);
            dragStartY = y;
            dragging = true;
        }
        break;
    case kRevHitToggle:
    case kRevHitAutoGate:
    case kRevHitFreeze:
        toggle(id);
        break;
    case kRevHitSwitch:
        // The tabs span x 30 to 158 and 164 to 340, so 161 lies in the gap and splits them
        // cleanly. Pressing the tab already shown keeps it, which a toggle would not.
        if (lastHit.id == kRevViewMode)
            setOnce(id, x < 161 ? 0.0 : 1.0);  // the tab under the pointer
        else
            toggle(id);
        break;
    case kRevHitStyle:
        setOnce(id, RevPlainToNormalized(kRevStyle, lastHit.index));
        break;
    default:
        break;
    }
    return done;
}

RevEventResult RevViewLogic::mouseMove(double x, double y, bool fine)
{
    RevEventResult r;
    if (model.menuOpen) {
        const int32_t item = RevMenuItemAt(x, y);
        if (item != model.menuHover) {
            model.menuHover = item;
            r.repaint = true;
        }
        r.handled = true;
        return r;
    }
    if (dragging && lastHit.id >= 0) {
        // Computed from the value and y stored at the press, not from the previous move, so steps
        // do not add up errors.
        setParam(static_cast<uint32_t>(lastHit.id), KnobDragValue(dragStartValue, dragStartY, y, fine));
        r.handled = r.repaint = true;
        return r;
    }
    return presets.mouseMove(x, y);
}

RevEventResult RevViewLogic::mouseUp()
{
    closeEdits();
    RevEventResult r;
    r.handled = true;
    return r;
}

RevEventResult RevViewLogic::wheel(double x, double y, double dy)
{
    // The preset list has first claim on the wheel; only a turn it leaves unhandled can reach a
    // knob.
    RevEventResult r = presets.wheel(dy);
    if (r.handled)
        return r;
    const RevHit hit = RevHitTest(x, y);
    if (hit.kind != kRevHitKnob || !std::isfinite(dy))
        return r;
    r.handled = true;
    // The knob being dragged follows the pointer only.
    if (dragging && hit.id == lastHit.id)
        return r;
    setOnce(static_cast<uint32_t>(hit.id),
            port->getParamNormalized(static_cast<uint32_t>(hit.id)) + kKnobWheelStep * dy);
    r.repaint = true;
    return r;
}

RevEventResult RevViewLogic::key(RevKey key, uint32_t character)
{
    return presets.key(key, character);
}

}  // namespace qelmar::reverb
