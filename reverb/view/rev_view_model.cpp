#include "rev_view_model.h"

#include "arabic_text.h"
#include "preset_files.h"
#include "preset_fs.h"

#include <algorithm>
#include <cmath>

namespace qelmar {
namespace {

constexpr double kDragStep = 0.005;
constexpr double kFineDragStep = 0.0008;
constexpr double kWheelStep = 0.03;

bool Inside(double v, double lo, double hi) { return v >= lo && v < hi; }

bool InCircle(double x, double y, double cx, double cy, double r)
{
    const double dx = x - cx;
    const double dy = y - cy;
    return dx * dx + dy * dy <= r * r;
}

double Sanitize(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; }

int32_t ShownRows(const PresetMenuState& menu)
{
    return std::min(static_cast<int32_t>(menu.entries.size()), kRevPresetRowsShown);
}

bool InPresetBar(double x, double y) { return Inside(x, 470, 670) && Inside(y, 9, 35); }

}  // namespace

RevViewState::RevViewState()
{
    for (int id = 0; id < kRevParamCount; ++id)
        values[id] = kRevParams[id].defaultValue;
}

RevHit RevHitTest(double x, double y)
{
    auto hit = [](int32_t kind, int32_t id, int32_t index = -1) { return RevHit{kind, id, index}; };
    if (Inside(x, 678, 704) && Inside(y, 9, 35))
        return hit(kRevHitSettings, -1);
    if (Inside(x, 1082, 1148) && Inside(y, 9, 35))
        return hit(kRevHitToggle, kRevBypass);
    if (Inside(x, 1034, 1068) && Inside(y, 34, 64))
        return hit(kRevHitFreeze, kRevFreeze);
    if (Inside(x, 846, 1022) && Inside(y, 36, 66))
        return hit(kRevHitAutoGate, kRevAutoGateOn);
    if (Inside(x, 1124, 1144) && Inside(y, 157, 175))
        return hit(kRevHitSwitch, kRevLockMix);
    if (Inside(y, 664, 690) && (Inside(x, 30, 158) || Inside(x, 164, 340)))
        return hit(kRevHitSwitch, kRevViewMode);
    if (Inside(x, 1080, 1146) && Inside(y, 210, 232))
        return hit(kRevHitSwitch, kRevRange30Db);
    if (Inside(x, 1016, 1148) && Inside(y, 664, 690))
        return hit(kRevHitSwitch, kRevMidiLearn);
    if (Inside(y, 40, 64)) {
        for (int32_t i = 0; i < 3; ++i) {
            const double left = 176 + 96.0 * i;
            if (Inside(x, left, left + 90))
                return hit(kRevHitStyle, kRevStyle, i);
        }
    }
    if (InCircle(x, y, 590, 122, 78))
        return hit(kRevHitKnob, kRevSpace);
    if (InCircle(x, y, 698, 44, 22))
        return hit(kRevHitKnob, kRevDecayRate);
    static const double kX[8] = {70, 165, 260, 355, 800, 895, 990, 1085};
    static const int32_t kId[8] = {kRevPredelay, kRevCharacter, kRevThickness, kRevDistance,
                                   kRevBrightness, kRevWidth, kRevDucking, kRevMix};
    for (int i = 0; i < 8; ++i) {
        if (InCircle(x, y, kX[i], 128, 40))
            return hit(kRevHitKnob, kId[i]);
    }
    return RevHit{};
}

int32_t RevMenuItemAt(double x, double y)
{
    if (!Inside(x, 682, 910))
        return -1;
    for (int32_t i = 0; i < kRevMenuItems; ++i) {
        const double top = 43 + 30.0 * i;
        if (Inside(y, top, top + 28))
            return i;
    }
    return -1;
}

int32_t RevPresetListIndexAt(const PresetMenuState& menu, double x, double y)
{
    const int32_t shown = ShownRows(menu);
    if (!Inside(x, 470, 720) || !Inside(y, 41, 41 + 32.0 * (shown + 1)))
        return -1;
    return static_cast<int32_t>((y - 41) / 32) + menu.scroll;
}

std::string RevUserDefaultPath() { return PresetDirectory(kRevPluginId) + "/_user_default.txt"; }

void ReadRevUserDefault(std::FILE* file, std::vector<double>& values)
{
    if (!file || values.size() != static_cast<size_t>(kRevParamCount))
        return;
    int id = 0;
    double v = 0;
    while (std::fscanf(file, "%d %lf", &id, &v) == 2) {
        if (!RevIsEditable(id) || !std::isfinite(v))
            continue;
        values[static_cast<size_t>(id)] = std::clamp(v, 0.0, 1.0);
    }
}

void WriteRevUserDefault(std::FILE* file, const std::vector<double>& values)
{
    if (!file || values.size() != static_cast<size_t>(kRevParamCount))
        return;
    for (int id = 0; id < kRevParamCount; ++id) {
        if (RevIsEditable(id))
            std::fprintf(file, "%d %.9f\n", id, values[static_cast<size_t>(id)]);
    }
}

RevViewLogic::RevViewLogic(RevParamPort* port) : port(port) {}

void RevViewLogic::buildPresets()
{
    auto s = std::make_unique<PresetStore>(
        MakePresetStore(ReverbFactoryPresets(), kRevParams, kRevParamCount, nullptr, nullptr));
    BindPresetController(*s, port);
    store = std::move(s);
    store->refresh(state.presetMenu);
}

void RevViewLogic::pullFromController()
{
    for (int id = 0; id < kRevParamCount; ++id) {
        const double n = Sanitize(port->getParamNormalized(static_cast<uint32_t>(id)));
        state.values[id] = RevNormalizedToPlain(id, n);
    }
    state.bypassOn = port->getParamNormalized(kRevBypass) > 0.5;
}

void RevViewLogic::setParam(uint32_t id, double normalized)
{
    if (id >= 1 && id <= 12)
        port->setParamNormalized(kRevLearnTarget, std::clamp(id / 255.0, 0.0, 1.0));
    const double x = Sanitize(normalized);
    port->setParamNormalized(id, x);
    port->performEdit(id, x);
    pullFromController();
}

void RevViewLogic::applyNormalizedValues(const std::vector<double>& values)
{
    if (values.size() != static_cast<size_t>(kRevParamCount))
        return;
    for (int id = 0; id < kRevParamCount; ++id) {
        if (!RevIsEditable(id))
            continue;
        const auto pid = static_cast<uint32_t>(id);
        const double v = Sanitize(values[static_cast<size_t>(id)]);
        port->beginEdit(pid);
        port->setParamNormalized(pid, v);
        port->performEdit(pid, v);
        port->endEdit(pid);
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

bool RevViewLogic::applyUserDefault()
{
    std::FILE* f = presetfs::Open(RevUserDefaultPath(), "rb");
    if (!f)
        return false;
    std::vector<double> set = currentSet();
    ReadRevUserDefault(f, set);
    std::fclose(f);
    applyNormalizedValues(set);
    return true;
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
    port->beginEdit(id);
    setParam(id, port->getParamNormalized(id) > 0.5 ? 0.0 : 1.0);
    port->endEdit(id);
}

void RevViewLogic::setSwitch(uint32_t id, double normalized)
{
    port->beginEdit(id);
    setParam(id, normalized);
    port->endEdit(id);
}

RevEventResult RevViewLogic::mouseDown(double x, double y, uint32_t clickCount)
{
    RevEventResult done;
    done.handled = true;
    done.repaint = true;
    PresetMenuState& menu = state.presetMenu;

    if (state.menuOpen) {
        state.menuOpen = false;
        state.menuHover = -1;
        const int32_t item = RevMenuItemAt(x, y);
        if (item >= 0)
            runMenuCommand(item);
        return done;
    }
    const RevHit first = RevHitTest(x, y);
    if (first.kind == kRevHitSettings) {
        state.menuOpen = true;
        state.menuHover = -1;
        return done;
    }
    if (InPresetBar(x, y)) {
        const bool wasOpen = menu.open;
        menu.open = !menu.open;
        menu.naming = false;
        if (!wasOpen && store)
            store->refresh(menu);
        return done;
    }
    if (menu.open) {
        const int32_t count = static_cast<int32_t>(menu.entries.size());
        const int32_t k = RevPresetListIndexAt(menu, x, y);
        if (k >= 0 && k < count) {
            if (x > 692 && menu.entries[static_cast<size_t>(k)].isUser) {
                if (store)
                    store->deletePreset(menu, k);
            } else if (store && store->loadPreset(menu, k)) {
                menu.open = false;
                menu.naming = false;
                pullFromController();
            }
            return done;
        }
        if (k == count) {
            menu.naming = true;
            menu.typedName.clear();
            done.takeFocus = true;
            return done;
        }
        // A click elsewhere closes the list and still works the control under it.
        menu.open = false;
        menu.naming = false;
    }

    lastHit = first;
    dragging = false;
    editParam = -1;
    if (lastHit.id < 0)
        return done;
    const auto id = static_cast<uint32_t>(lastHit.id);
    switch (lastHit.kind) {
    case kRevHitKnob:
        port->beginEdit(id);
        editParam = lastHit.id;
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
        if (lastHit.id == kRevViewMode)
            setSwitch(id, x < 161 ? 0.0 : 1.0);  // the tab under the pointer
        else
            toggle(id);
        break;
    case kRevHitStyle:
        setSwitch(id, RevPlainToNormalized(kRevStyle, lastHit.index));
        break;
    default:
        break;
    }
    return done;
}

RevEventResult RevViewLogic::mouseMove(double x, double y, bool fine)
{
    RevEventResult r;
    if (state.menuOpen) {
        const int32_t item = RevMenuItemAt(x, y);
        if (item != state.menuHover) {
            state.menuHover = item;
            r.repaint = true;
        }
        r.handled = true;
        return r;
    }
    if (dragging && lastHit.id >= 0) {
        const double step = fine ? kFineDragStep : kDragStep;
        setParam(static_cast<uint32_t>(lastHit.id), dragStartValue + (dragStartY - y) * step);
        r.handled = r.repaint = true;
        return r;
    }
    PresetMenuState& menu = state.presetMenu;
    if (menu.open) {
        const int32_t count = static_cast<int32_t>(menu.entries.size());
        int32_t hover = -1;
        if (!InPresetBar(x, y)) {
            const int32_t k = RevPresetListIndexAt(menu, x, y);
            hover = k <= count ? k : -1;
        }
        if (hover != menu.hoverRow) {
            menu.hoverRow = hover;
            r.repaint = true;
        }
        r.handled = true;
    }
    return r;
}

RevEventResult RevViewLogic::mouseUp()
{
    if (editParam >= 0)
        port->endEdit(static_cast<uint32_t>(editParam));
    editParam = -1;
    dragging = false;
    RevEventResult r;
    r.handled = true;
    return r;
}

RevEventResult RevViewLogic::wheel(double x, double y, double dy)
{
    RevEventResult r;
    PresetMenuState& menu = state.presetMenu;
    if (menu.open) {
        const int32_t count = static_cast<int32_t>(menu.entries.size());
        const int32_t next = dy > 0 ? menu.scroll - 1 : menu.scroll + 1;
        menu.scroll = std::clamp(next, 0, std::max(count - kRevPresetRowsShown, 0));
        r.handled = r.repaint = true;
        return r;
    }
    const RevHit hit = RevHitTest(x, y);
    if (hit.kind != kRevHitKnob || !std::isfinite(dy))
        return r;
    const auto id = static_cast<uint32_t>(hit.id);
    port->beginEdit(id);
    setParam(id, port->getParamNormalized(id) + kWheelStep * dy);
    port->endEdit(id);
    r.handled = r.repaint = true;
    return r;
}

RevEventResult RevViewLogic::key(RevKey key, uint32_t character)
{
    RevEventResult r;
    PresetMenuState& menu = state.presetMenu;
    if (!menu.naming)
        return r;
    switch (key) {
    case RevKey::Escape:
        menu.naming = false;
        menu.typedName.clear();
        break;
    case RevKey::Return: {
        const std::string name = menu.typedName.empty() ? DefaultPresetName(menu.entries) : menu.typedName;
        if (store)
            store->savePreset(menu, name);
        menu.naming = false;
        menu.typedName.clear();
        menu.open = false;
        break;
    }
    case RevKey::Back:
        ErasePresetNameChar(menu.typedName);
        break;
    case RevKey::Character:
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
