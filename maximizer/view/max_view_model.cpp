#include "max_view_model.h"

#include "arabic_text.h"

#include <algorithm>
#include <cmath>

namespace qelmar {
namespace {

constexpr double kKnobLeft = 24;
constexpr double kKnobRight = 1156;
constexpr double kKnobColumn = 226.4;
constexpr double kDragStep = 0.005;
constexpr double kFineDragStep = 0.0008;
constexpr double kWheelStep = 0.03;

bool Inside(double v, double lo, double hi) { return v >= lo && v < hi; }

int32_t ShownRows(const PresetMenuState& menu)
{
    return std::min(static_cast<int32_t>(menu.entries.size()), kMaxPresetRowsShown);
}

}  // namespace

double MaxKnobCentreX(int32_t column) { return kKnobRight - (column + 0.5) * kKnobColumn; }

MaxHit MaxHitTest(double x, double y)
{
    MaxHit hit;
    if (Inside(x, 560, 718) && Inside(y, 7, 39))
        hit.region = MaxRegion::PresetButton;
    else if (Inside(x, 830, 1162) && Inside(y, 62, 80))
        hit.region = MaxRegion::MeterCaptions;
    else if (Inside(x, 730, 880) && Inside(y, 7, 39))
        hit.region = MaxRegion::TruePeakButton;
    else if (Inside(x, 1072, 1156) && Inside(y, 7, 39))
        hit.region = MaxRegion::BypassButton;
    else if (Inside(x, kKnobLeft, kKnobRight) && Inside(y, 598, 698)) {
        // Columns from the right, each [1156 - (r + 1) * 226.4, 1156 - r * 226.4).
        for (int32_t r = 0; r < 5; ++r) {
            if (x >= kKnobRight - (r + 1) * kKnobColumn || r == 4) {
                hit.region = MaxRegion::Knob;
                hit.knob = r;
                break;
            }
        }
    }
    return hit;
}

int32_t MaxPresetRowAt(const PresetMenuState& menu, double x, double y)
{
    const int32_t shown = ShownRows(menu);
    if (!Inside(x, 560, 810) || !Inside(y, 45, 45 + 32.0 * (shown + 1)))
        return -1;
    const int32_t row = static_cast<int32_t>((y - 45) / 32);
    return menu.scroll + row;
}

MaxViewLogic::MaxViewLogic(MaxParamPort* port) : port(port) {}

void MaxViewLogic::buildPresets()
{
    auto s = std::make_unique<PresetStore>(
        MakePresetStore(MaximizerFactoryPresets(), kMaxParams, kMaxParamCount, nullptr, nullptr));
    BindPresetController(*s, port);
    store = std::move(s);
    store->refresh(model.presetMenu);
}

void MaxViewLogic::pullFromController()
{
    double n[kMaxParamCount];
    for (int id = 0; id < kMaxParamCount; ++id) {
        const double v = port->getParamNormalized(static_cast<uint32_t>(id));
        n[id] = std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0;
        model.values[id] = MaxNormalizedToPlain(id, n[id]);
    }
    model.bypassOn = n[kMaxBypass] > 0.5;
    model.truePeakOn = n[kMaxTruePeak] > 0.5;
}

void MaxViewLogic::setParam(uint32_t id, double normalized)
{
    const double x = std::isfinite(normalized) ? std::clamp(normalized, 0.0, 1.0) : 0.0;
    port->setParamNormalized(id, x);
    port->performEdit(id, x);
    pullFromController();
}

void MaxViewLogic::onTimer()
{
    pullFromController();
    MaxViewModel& m = model;
    m.reductionHold = std::max(m.reductionHold - 0.15, m.values[kMaxGainReduction]);
    m.inputHistory.push_back(static_cast<float>(m.values[kMaxInputPeak]));
    m.outputHistory.push_back(static_cast<float>(m.values[kMaxOutputPeak]));
    if (m.inputHistory.size() > kMaxHistoryLength) {
        m.inputHistory.erase(m.inputHistory.begin());
        m.outputHistory.erase(m.outputHistory.begin());
    }
    m.outputPeakHold = std::max(m.outputPeakHold, m.values[kMaxOutputPeak]);
    m.inputPeakHold = std::max(m.inputPeakHold, m.values[kMaxInputPeak]);
    m.reductionMaxHold = std::max(m.reductionMaxHold, m.values[kMaxGainReduction]);
}

void MaxViewLogic::toggle(uint32_t id)
{
    port->beginEdit(id);
    setParam(id, port->getParamNormalized(id) > 0.5 ? 0.0 : 1.0);
    port->endEdit(id);
}

MaxEventResult MaxViewLogic::mouseDown(double x, double y, uint32_t clickCount)
{
    MaxEventResult done;
    done.handled = true;
    done.repaint = true;
    PresetMenuState& menu = model.presetMenu;
    const MaxHit hit = MaxHitTest(x, y);

    if (hit.region == MaxRegion::PresetButton) {
        const bool wasOpen = menu.open;
        menu.open = !menu.open;
        menu.naming = false;
        if (!wasOpen && store)
            store->refresh(menu);
        return done;
    }

    if (menu.open) {
        const int32_t count = static_cast<int32_t>(menu.entries.size());
        const int32_t l = MaxPresetRowAt(menu, x, y);
        if (l >= 0 && l < count) {
            if (x > 782 && menu.entries[static_cast<size_t>(l)].isUser) {
                if (store)
                    store->deletePreset(menu, l);
            } else if (store && store->loadPreset(menu, l)) {
                menu.open = false;
                menu.naming = false;
                pullFromController();
            }
            return done;
        }
        if (l == count) {
            menu.naming = true;
            menu.typedName.clear();
            done.takeFocus = true;
            return done;
        }
        // A click elsewhere closes the list and still works the control under it.
        menu.open = false;
        menu.naming = false;
    }

    switch (hit.region) {
    case MaxRegion::MeterCaptions:
        dragParam = -1;
        dragging = false;
        editParam = -1;
        model.outputPeakHold = -48;
        model.inputPeakHold = -48;
        model.reductionMaxHold = 0;
        break;
    case MaxRegion::TruePeakButton:
    case MaxRegion::BypassButton: {
        const uint32_t id = hit.region == MaxRegion::TruePeakButton ? kMaxTruePeak : kMaxBypass;
        dragParam = static_cast<int32_t>(id);
        dragging = false;
        editParam = -1;
        toggle(id);
        break;
    }
    case MaxRegion::Knob: {
        const auto k = static_cast<uint32_t>(hit.knob);
        dragParam = hit.knob;
        dragging = false;
        port->beginEdit(k);
        editParam = hit.knob;
        if (clickCount >= 2) {
            setParam(k, MaxDefaultNormalized(hit.knob));
        } else {
            dragStartValue = port->getParamNormalized(k);
            dragStartY = y;
            dragging = true;
        }
        break;
    }
    default:
        dragParam = -1;
        dragging = false;
        editParam = -1;
        break;
    }
    return done;
}

MaxEventResult MaxViewLogic::mouseMove(double x, double y, bool fine)
{
    MaxEventResult r;
    if (dragging && dragParam >= 0) {
        const double step = fine ? kFineDragStep : kDragStep;
        setParam(static_cast<uint32_t>(dragParam), dragStartValue + (dragStartY - y) * step);
        r.handled = r.repaint = true;
        return r;
    }
    PresetMenuState& menu = model.presetMenu;
    if (menu.open) {
        const int32_t row = MaxPresetRowAt(menu, x, y);
        const int32_t hover = row <= static_cast<int32_t>(menu.entries.size()) ? row : -1;
        if (hover != menu.hoverRow) {
            menu.hoverRow = hover;
            r.repaint = true;
        }
        r.handled = true;
    }
    return r;
}

MaxEventResult MaxViewLogic::mouseUp()
{
    if (editParam >= 0)
        port->endEdit(static_cast<uint32_t>(editParam));
    editParam = -1;
    dragging = false;
    MaxEventResult r;
    r.handled = true;
    return r;
}

MaxEventResult MaxViewLogic::wheel(double x, double y, double dy)
{
    MaxEventResult r;
    PresetMenuState& menu = model.presetMenu;
    if (menu.open) {
        const int32_t count = static_cast<int32_t>(menu.entries.size());
        if (dy > 0)
            menu.scroll = std::max(0, menu.scroll - 1);
        else
            menu.scroll = std::min(menu.scroll + 1, std::max(0, count - kMaxPresetRowsShown));
        r.handled = r.repaint = true;
        return r;
    }
    const MaxHit hit = MaxHitTest(x, y);
    if (hit.region != MaxRegion::Knob || !std::isfinite(dy))
        return r;
    const auto k = static_cast<uint32_t>(hit.knob);
    port->beginEdit(k);
    setParam(k, port->getParamNormalized(k) + kWheelStep * dy);
    port->endEdit(k);
    r.handled = r.repaint = true;
    return r;
}

MaxEventResult MaxViewLogic::key(MaxKey key, uint32_t character)
{
    MaxEventResult r;
    PresetMenuState& menu = model.presetMenu;
    if (!menu.naming)
        return r;
    switch (key) {
    case MaxKey::Escape:
        menu.naming = false;
        menu.typedName.clear();
        break;
    case MaxKey::Return: {
        const std::string name = menu.typedName.empty() ? DefaultPresetName(menu.entries) : menu.typedName;
        if (store)
            store->savePreset(menu, name);
        menu.naming = false;
        menu.typedName.clear();
        menu.open = false;
        break;
    }
    case MaxKey::Back:
        ErasePresetNameChar(menu.typedName);
        break;
    case MaxKey::Character:
        if (!TypePresetNameChar(menu.typedName, character))
            return r;
        break;
    default:
        return r;
    }
    r.handled = r.repaint = true;
    return r;
}

}  // namespace qelmar
