#include "comp_view_logic.h"

#include "arabic_text.h"

#include <cmath>
#include <cstddef>

namespace qelmar {
namespace {

double Clamp01(double v)
{
    if (!(v > 0.0))
        return 0.0;  // also NaN
    return v < 1.0 ? v : 1.0;
}

float SafeLevel(float db)
{
    return std::isfinite(db) ? db : -120.0f;
}

}  // namespace

CompViewLogic::CompViewLogic(CompEditHost* host) : host(host) {}

double CompViewLogic::normalizedOf(int32_t id)
{
    return host ? Clamp01(host->getParamNormalized(static_cast<uint32_t>(id))) : 0.0;
}

void CompViewLogic::buildPresets()
{
    presets = MakePresetStore(CompressorFactoryPresets(), kCompParams, kCompParamCount, nullptr, nullptr);
    if (host)
        BindPresetController(presets, host);
    presets.refresh(model.presetMenu);
}

void CompViewLogic::readModel()
{
    if (!host)
        return;
    for (int32_t id = 0; id < kCompParamCount; ++id)
        model.values[id] = SpecToPlain(kCompParams[id], normalizedOf(id));
    model.bypass = normalizedOf(kCompBypass) > 0.5;
    model.extSidechain = normalizedOf(kCompExtSidechain) > 0.5;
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

void CompViewLogic::tick()
{
    readModel();
    model.grHistory.push_back(static_cast<float>(model.values[kCompGainReduction]));
    if (model.grHistory.size() > kCompGrHistoryMax)
        model.grHistory.erase(model.grHistory.begin(),
                              model.grHistory.begin() + static_cast<std::ptrdiff_t>(model.grHistory.size() - kCompGrHistoryMax));
}

void CompViewLogic::setParam(int32_t id, double normalized)
{
    if (!host || id < 0 || id >= kCompParamCount)
        return;
    const double v = Clamp01(normalized);
    host->setParamNormalized(static_cast<uint32_t>(id), v);
    host->performEdit(static_cast<uint32_t>(id), v);
    readModel();
}

void CompViewLogic::endOpenEdit()
{
    if (editId >= 0 && host)
        host->endEdit(static_cast<uint32_t>(editId));
    editId = -1;
    dragging = false;
}

CompEventResult CompViewLogic::mouseDown(double x, double y, int32_t clickCount)
{
    CompEventResult r;
    PresetMenuState& menu = model.presetMenu;
    if (CompInPresetButton(x, y)) {
        menu.open = !menu.open;
        menu.naming = false;
        if (menu.open)
            presets.refresh(menu);
        r.handled = r.invalidate = true;
        return r;
    }
    if (menu.open) {
        const auto entries = static_cast<int32_t>(menu.entries.size());
        const int32_t e = CompPresetListIndexAt(menu, x, y);
        if (e >= 0 && e < entries) {
            if (x > kCompPresetDeleteX && menu.entries[static_cast<size_t>(e)].isUser) {
                presets.deletePreset(menu, e);
            } else if (presets.loadPreset(menu, e)) {
                menu.open = false;
                menu.naming = false;
                readModel();
            }
            r.handled = r.invalidate = true;
            return r;
        }
        if (e >= 0 && e == entries) {
            menu.naming = true;
            menu.typedName.clear();
            r.handled = r.invalidate = r.wantsFocus = true;
            return r;
        }
        menu.open = false;
        menu.naming = false;
        menu.hoverRow = -1;
    }

    // A press that arrives while an edit is still open (a lost release) closes it first.
    endOpenEdit();
    const uint64_t hit = CompHitTest(x, y);
    const int32_t kind = CompHitKindOf(hit);
    dragId = CompHitIdOf(hit);
    dragging = false;
    editId = -1;
    if (host && (kind == kCompHitSidechainSwitch || kind == kCompHitBypass)) {
        const auto pid = static_cast<uint32_t>(dragId);
        host->beginEdit(pid);
        setParam(dragId, host->getParamNormalized(pid) > 0.5 ? 0.0 : 1.0);
        host->endEdit(pid);
    } else if (host && kind == kCompHitKnob) {
        host->beginEdit(static_cast<uint32_t>(dragId));
        editId = dragId;
        if (clickCount < 2) {
            dragStartValue = normalizedOf(dragId);
            dragStartY = y;
            dragging = true;
        } else {
            setParam(dragId, CompDefaultNormalized(dragId));
        }
    }
    r.handled = r.invalidate = true;
    return r;
}

CompEventResult CompViewLogic::mouseMove(double x, double y, bool shift)
{
    CompEventResult r;
    if (dragging) {
        const double k = shift ? kCompFineDragStep : kCompDragStep;
        setParam(dragId, dragStartValue + (dragStartY - y) * k);
        r.handled = r.invalidate = true;
        return r;
    }
    PresetMenuState& menu = model.presetMenu;
    if (menu.open) {
        const int32_t e = CompPresetListIndexAt(menu, x, y);
        const int32_t hover = e >= 0 && e <= static_cast<int32_t>(menu.entries.size()) ? e : -1;
        r.invalidate = hover != menu.hoverRow;
        menu.hoverRow = hover;
        r.handled = true;
    }
    return r;
}

CompEventResult CompViewLogic::mouseUp()
{
    endOpenEdit();
    CompEventResult r;
    r.handled = true;
    return r;
}

CompEventResult CompViewLogic::wheel(double x, double y, double deltaY)
{
    CompEventResult r;
    PresetMenuState& menu = model.presetMenu;
    if (menu.open) {
        int32_t s = menu.scroll + (deltaY > 0 ? -1 : 1);
        const int32_t max = CompPresetMaxScroll(menu);
        menu.scroll = s < 0 ? 0 : s > max ? max : s;
        r.handled = r.invalidate = true;
        return r;
    }
    const uint64_t hit = CompHitTest(x, y);
    if (CompHitKindOf(hit) != kCompHitKnob || !host || !std::isfinite(deltaY))
        return r;
    const int32_t id = CompHitIdOf(hit);
    host->beginEdit(static_cast<uint32_t>(id));
    setParam(id, normalizedOf(id) + deltaY * kCompWheelStep);
    host->endEdit(static_cast<uint32_t>(id));
    r.handled = r.invalidate = true;
    return r;
}

CompEventResult CompViewLogic::key(CompKey key, uint32_t character)
{
    CompEventResult r;
    PresetMenuState& menu = model.presetMenu;
    if (!menu.naming)
        return r;
    switch (key) {
    case CompKey::Escape:
        menu.naming = false;
        menu.typedName.clear();
        break;
    case CompKey::Return:
        // An empty name becomes "My Preset N" in the store.
        presets.savePreset(menu, menu.typedName);
        menu.naming = false;
        menu.typedName.clear();
        menu.open = false;
        break;
    case CompKey::Backspace:
        ErasePresetNameChar(menu.typedName);
        break;
    case CompKey::Other:
        if (!TypePresetNameChar(menu.typedName, character))
            return r;
        break;
    }
    r.handled = r.invalidate = true;
    return r;
}

}  // namespace qelmar
