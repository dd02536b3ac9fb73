#include "eq/view/eq_view_logic.h"

#include "framework/dsp_math.h"
#include "framework/presets/preset_files.h"
#include "framework/presets/preset_fs.h"
#include "framework/text/arabic_text.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace qelmar::eq {

namespace {

// Logarithms of the full ranges: 20 Hz to 20 kHz is a factor of 1000, and Q from 0.1 to 18 is a
// factor of 180.
const double kLn1000 = std::log(1000.0);
const double kLn180 = std::log(180.0);

double FreqToNorm(double hz)
{
    return std::log(hz / 20.0) / kLn1000;
}
double GainToNorm(double db)
{
    return (db / 24.0 + 1.0) / 2.0;
}
double QToNorm(double q)
{
    return std::log(q / 0.1) / kLn180;
}
double OutputToNorm(double db)
{
    return (db / 18.0 + 1.0) / 2.0;
}

// Exact comparison without a tolerance. NaN differs even from itself, so a NaN value asks for a
// repaint on every tick.
bool Differs(double a, double b)
{
    return !(a == b);
}

// A band value missing from this list would not trigger a repaint from tick when it changes
// outside the view, so extend it along with BandSetting.
bool BandDiffers(const BandSetting& a, const BandSetting& b)
{
    return a.on != b.on || a.type != b.type || Differs(a.freqHz, b.freqHz) || Differs(a.gainDb, b.gainDb) ||
           Differs(a.q, b.q) || a.mute != b.mute || a.solo != b.solo || a.dynOn != b.dynOn ||
           Differs(a.dynThresholdDb, b.dynThresholdDb) || Differs(a.dynRangeDb, b.dynRangeDb) ||
           Differs(a.dynAttackMs, b.dynAttackMs) || Differs(a.dynReleaseMs, b.dynReleaseMs);
}

bool MetersDiffer(const MeterBlock& a, const MeterBlock& b)
{
    if (Differs(a.inputPeakDb, b.inputPeakDb) || Differs(a.inputRmsDb, b.inputRmsDb) ||
        Differs(a.outputPeakDb, b.outputPeakDb) || Differs(a.outputRmsDb, b.outputRmsDb) ||
        Differs(a.outputPeakHoldDb, b.outputPeakHoldDb) || Differs(a.sampleRate, b.sampleRate) ||
        a.binCount != b.binCount)
        return true;
    for (int i = 0; i < 8; ++i)
        if (Differs(a.dynGainDb[i], b.dynGainDb[i]))
            return true;
    for (int i = 0; i < kEqSpectrumBands; ++i)
        if (Differs(a.spectrumDb[i], b.spectrumDb[i]))
            return true;
    return false;
}

// The value kind and parameter id of a text field of band b.
int32_t FieldKind(int32_t field)
{
    static const int32_t kinds[7] = {kEqKindFreq,  kEqKindGain,   kEqKindQ,      kEqKindThreshold,
                                     kEqKindRange, kEqKindAttack, kEqKindRelease};
    return kinds[field];
}

// Each band has five consecutive ids in both blocks; fields 0 to 2 start at offset 2 of the first
// block, after on and type. Band 1 gain is 5 + 2 + 1 = 8, and band 1 attack, field 5, is 41 + 5 +
// 2 = 48.
uint32_t FieldId(int32_t field, int32_t b)
{
    return field < 3 ? static_cast<uint32_t>(5 * b + 2 + field) : static_cast<uint32_t>(41 + 5 * b + (field - 3));
}

// Characters the value text entry takes: digits, sign, point, space and the letters of the
// units the panel shows (Hz, kHz, dB, ms, s).
bool ValueTextChar(uint32_t c)
{
    if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == ' ')
        return true;
    // Folds ASCII letters to upper case. Anything outside the list is refused, so textKey can
    // narrow the character to one byte.
    const uint32_t u = (c >= 'a' && c <= 'z') ? c - 32 : c;
    return u == 'B' || u == 'D' || u == 'H' || u == 'K' || u == 'Z' || u == 'M' || u == 'S';
}

ViewEventResult Handled(bool takeFocus = false)
{
    ViewEventResult r;
    r.handled = r.repaint = true;
    r.takeFocus = takeFocus;
    return r;
}

}  // namespace

// Compares what can change without an event in this view. Hover, text entry and menu state are
// left out, because their handlers request the repaint themselves. Meter values count only once
// valid; the validity flags are already known to be equal at the last line.
bool EqPaintedValuesDiffer(const EqViewModel& a, const EqViewModel& b)
{
    for (int i = 0; i < kEqBandCount; ++i)
        if (BandDiffers(a.bands[i], b.bands[i]))
            return true;
    if (Differs(a.outputDb, b.outputDb) || a.bypass != b.bypass || a.phaseInvert != b.phaseInvert ||
        a.autoGain != b.autoGain || a.selectedBand != b.selectedBand || a.metersValid != b.metersValid)
        return true;
    return a.metersValid && MetersDiffer(a.meters, b.meters);
}

// The port is kept as a plain pointer and is still used by close, so it must live at least until
// then. The snapshots hold the model's defaults here; open replaces those in use with the
// controller's values.
EqViewLogic::EqViewLogic(EqPort* port) : port(port), edits(port)
{
    undoSnapshot = redoSnapshot = setA = setB = TakeEqSnapshot(model);
}

// Clamped so that the formulas in pullFromController stay within their ranges.
double EqViewLogic::param(uint32_t id)
{
    return Clamp01(port->getParamNormalized(id));
}

// The pull has to come before the snapshots, otherwise undo and both A/B sets would hold defaults.
// Set B therefore starts as a copy of the opening state. The open message is sent once until close
// resets the flag.
void EqViewLogic::open()
{
    if (!openSent) {
        openSent = true;
        port->sendEditorOpen(true);
    }
    setAudition(-1);
    loadPresetList();
    pullFromController();
    undoSnapshot = setA = setB = TakeEqSnapshot(model);
    canUndo = canRedo = false;
    abIsA = true;
}

// Ends open gestures first, then switches the audition off even if open was not called. The editor
// message is sent only to match an earlier open, so calling close twice sends it once.
void EqViewLogic::close()
{
    closeEdits();
    dragging = false;
    model.auditionBand = -1;
    port->sendAudition(-1);
    if (openSent) {
        openSent = false;
        port->sendEditorOpen(false);
    }
}

// Decodes normalized values into the units shown on screen. At 0.5 a band reads about 632 Hz, 0
// dB, Q 1.34, a threshold of -30 dB, an attack of 10 ms and a release of about 141 ms. Switches
// count as on only above 0.5.
void EqViewLogic::pullFromController()
{
    for (int b = 0; b < kEqBandCount; ++b) {
        BandSetting& s = model.bands[b];
        s.on = param(EqBandOnId(b)) > 0.5;
        s.type = EqTypeFromNormalized(param(EqBandTypeId(b)));
        s.freqHz = 20.0 * std::pow(1000.0, param(EqBandFreqId(b)));
        s.gainDb = (2.0 * param(EqBandGainId(b)) - 1.0) * 24.0;
        s.q = 0.1 * std::pow(180.0, param(EqBandQId(b)));
        s.dynOn = param(EqDynOnId(b)) > 0.5;
        s.dynThresholdDb = 60.0 * param(EqDynThresholdId(b)) - 60.0;
        s.dynRangeDb = 24.0 * param(EqDynRangeId(b));
        s.dynAttackMs = 0.2 * std::pow(2500.0, param(EqDynAttackId(b)));
        s.dynReleaseMs = 5.0 * std::pow(800.0, param(EqDynReleaseId(b)));
        s.mute = param(EqMuteId(b)) > 0.5;
        s.solo = param(EqSoloId(b)) > 0.5;
    }
    model.outputDb = (2.0 * param(kEqOutputId) - 1.0) * 18.0;
    model.bypass = param(kEqBypassId) > 0.5;
    model.phaseInvert = param(kEqPhaseInvertId) > 0.5;
    model.autoGain = param(kEqAutoGainId) > 0.5;
    MeterBlock block;
    // When no block is available the last one stays on display, and metersValid remains set once a
    // read has succeeded.
    if (port->readMeters(block)) {
        model.meters = block;
        model.metersValid = true;
    }
}

// Picks up changes that did not come from this view and reports whether they need a repaint.
bool EqViewLogic::tick()
{
    const EqViewModel before = model;
    pullFromController();
    return EqPaintedValuesDiffer(before, model);
}

// Edit operations.

void EqViewLogic::beginParamEdit(uint32_t id)
{
    edits.begin(id);
}

// Clamping lets drags and key steps overshoot, stopping at the end of the range. The pull replaces
// the model's bands, so read anything needed from them before calling.
void EqViewLogic::performParamEdit(uint32_t id, double normalized)
{
    edits.perform(id, Clamp01(normalized));
    pullFromController();
}

void EqViewLogic::closeEdits()
{
    edits.endAll();
}

void EqViewLogic::endDrag()
{
    closeEdits();
    dragging = false;
}

void EqViewLogic::editOnce(uint32_t id, double normalized)
{
    // The gesture is ended only if it was opened here; one that was already open on this id stays
    // with whoever began it.
    const bool opened = edits.begin(id);
    performParamEdit(id, normalized);
    if (opened)
        edits.end(id);
}

// The second argument is the present state, not the wanted one: passing true writes 0.
void EqViewLogic::toggle(uint32_t id, bool on)
{
    editOnce(id, on ? 0.0 : 1.0);
}

void EqViewLogic::setAudition(int32_t band)
{
    model.auditionBand = band;
    port->sendAudition(band);
}

// Undo, A/B and resets.

void EqViewLogic::saveUndo()
{
    undoSnapshot = TakeEqSnapshot(model);
    canUndo = true;
    canRedo = false;
}

void EqViewLogic::applyBands(const EqSnapshot& s)
{
    for (int b = 0; b < kEqBandCount; ++b) {
        const BandSetting& band = s.bands[b];
        // Copies first: each write pulls into the model the snapshot may come from.
        const bool on = band.on;
        const int32_t type = band.type;
        const double f = band.freqHz, g = band.gainDb, q = band.q;
        beginParamEdit(EqBandOnId(b));
        performParamEdit(EqBandOnId(b), on ? 1.0 : 0.0);
        beginParamEdit(EqBandTypeId(b));
        performParamEdit(EqBandTypeId(b), EqTypeToNormalized(type));
        beginParamEdit(EqBandFreqId(b));
        performParamEdit(EqBandFreqId(b), FreqToNorm(f));
        beginParamEdit(EqBandGainId(b));
        performParamEdit(EqBandGainId(b), GainToNorm(g));
        beginParamEdit(EqBandQId(b));
        performParamEdit(EqBandQId(b), QToNorm(q));
    }
    const double out = s.outputDb;
    beginParamEdit(kEqOutputId);
    performParamEdit(kEqOutputId, OutputToNorm(out));
    closeEdits();
}

void EqViewLogic::resetBand(int32_t b)
{
    if (b < 0 || b >= kEqBandCount)
        return;
    const EqDefaultBand& row = EqDefaultBands[b];
    beginParamEdit(EqBandOnId(b));
    performParamEdit(EqBandOnId(b), row.on ? 1.0 : 0.0);
    beginParamEdit(EqBandTypeId(b));
    performParamEdit(EqBandTypeId(b), EqTypeToNormalized(row.type));
    beginParamEdit(EqBandFreqId(b));
    performParamEdit(EqBandFreqId(b), FreqToNorm(row.freqHz));
    beginParamEdit(EqBandGainId(b));
    performParamEdit(EqBandGainId(b), 0.5);
    beginParamEdit(EqBandQId(b));
    performParamEdit(EqBandQId(b), QToNorm(row.q));
    closeEdits();
}

void EqViewLogic::resetAll()
{
    for (int b = 0; b < kEqBandCount; ++b)
        resetBand(b);
    beginParamEdit(kEqOutputId);
    performParamEdit(kEqOutputId, 0.5);
    closeEdits();
}

void EqViewLogic::undo()
{
    if (!canUndo)
        return;
    // Taken before applyBands, whose writes replace the model. Undo and redo then swap between two
    // states: each consumes its own flag and sets the other.
    redoSnapshot = TakeEqSnapshot(model);
    canRedo = true;
    const EqSnapshot target = undoSnapshot;
    applyBands(target);
    canUndo = false;
}

void EqViewLogic::redo()
{
    if (!canRedo)
        return;
    undoSnapshot = TakeEqSnapshot(model);
    canUndo = true;
    const EqSnapshot target = redoSnapshot;
    applyBands(target);
    canRedo = false;
}

// Edits belong to the active set only in the live values; they are stored in setA or setB at the
// moment of leaving it. The undo step is not touched.
void EqViewLogic::switchAB()
{
    if (abIsA) {
        setA = TakeEqSnapshot(model);
        const EqSnapshot target = setB;
        applyBands(target);
    } else {
        setB = TakeEqSnapshot(model);
        const EqSnapshot target = setA;
        applyBands(target);
    }
    abIsA = !abIsA;
}

void EqViewLogic::reset()
{
    saveUndo();
    resetAll();
}

// Value text entry.

void EqViewLogic::startTextEntry(int32_t field)
{
    if (EqSelectedBand(model) < 0 || field < 0 || field > 6)
        return;
    model.textField = field;
    model.textBuffer.clear();
}

void EqViewLogic::commitTextEntry()
{
    const int32_t field = model.textField;
    std::string text;
    // The entry is closed before anything is checked, so every return below leaves the view out of
    // typing mode.
    text.swap(model.textBuffer);
    model.textField = kEqFieldNone;
    const int32_t b = EqSelectedBand(model);
    if (field < 0 || field > 6 || b < 0)
        return;
    // Spaces go and letters become lower case, so "1.2 kHz" is parsed as "1.2khz".
    std::string compact;
    for (char c : text)
        if (c != ' ')
            compact += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (compact.empty())
        return;
    double n = 0.0;
    if (!EqKindFromString(FieldKind(field), compact.c_str(), n))
        return;
    // Saved only after the text has parsed, so a rejected entry does not cost the user the
    // existing undo step.
    saveUndo();
    const uint32_t id = FieldId(field, b);
    beginParamEdit(id);
    performParamEdit(id, n);
    closeEdits();
}

// Presets.

void EqViewLogic::loadPresetList()
{
    LoadEqPresetList(presetSource, model.presetMenu);
}

// All values are read before the first write, so a file that fails to load leaves the sound and
// the undo step unchanged.
bool EqViewLogic::loadPreset(int32_t index)
{
    PresetMenuState& menu = model.presetMenu;
    if (index < 0 || index >= static_cast<int32_t>(menu.entries.size()))
        return false;
    double values[kEqPresetValueCount] = {};
    // A reference into the list: reloading the list before the last use of entry below would leave
    // it dangling.
    PresetEntry& entry = menu.entries[static_cast<size_t>(index)];
    if (entry.isUser) {
        std::string name = entry.name;
        if (!ReadPresetJson(entry.path, EqPresetKeys(), kEqPresetValueCount, name, values))
            return false;
        entry.name = name;
    } else {
        // The menu index doubles as the factory preset index, so factory entries must come first
        // in the menu, in the same order.
        const double* row = EqFactoryPresetValues(index);
        if (!row)
            return false;
        std::copy(row, row + kEqPresetValueCount, values);
    }
    saveUndo();
    // Written through edits directly, with one pull after the loop instead of one per value.
    for (int32_t i = 0; i < kEqPresetValueCount; ++i)
        edits.editOnce(EqPresetParamId(i), EqPresetPlainToNormalized(i, values[i]));
    menu.currentName = entry.name;
    menu.open = false;
    pullFromController();
    return true;
}

// An empty name is replaced by a default one. Values come from the controller rather than the
// model. If writing fails, the current name stays, but the menu still closes and the typed name is
// lost.
bool EqViewLogic::savePreset(const std::string& typedName)
{
    PresetMenuState& menu = model.presetMenu;
    const std::string name = typedName.empty() ? DefaultPresetName(menu.entries) : typedName;
    double values[kEqPresetValueCount];
    for (int32_t i = 0; i < kEqPresetValueCount; ++i)
        values[i] = EqPresetNormalizedToPlain(i, param(EqPresetParamId(i)));
    const bool ok = WritePresetJson(presetSource.pluginId, name, EqPresetKeys(), values, kEqPresetValueCount);
    if (ok) {
        menu.currentName = name;
        loadPresetList();
    }
    menu.naming = false;
    menu.typedName.clear();
    menu.open = false;
    return ok;
}

bool EqViewLogic::deletePreset(int32_t index)
{
    PresetMenuState& menu = model.presetMenu;
    if (index < 0 || index >= static_cast<int32_t>(menu.entries.size()))
        return false;
    // Copied, because the name and path are needed around a reload that rebuilds the list.
    const PresetEntry entry = menu.entries[static_cast<size_t>(index)];
    if (!entry.isUser || !presetfs::Remove(entry.path))
        return false;
    if (menu.currentName == entry.name)
        menu.currentName.clear();
    loadPresetList();
    return true;
}

// Mouse.

ViewEventResult EqViewLogic::pressPresets(double px, double py, bool& consumed)
{
    PresetMenuState& menu = model.presetMenu;
    consumed = true;
    if (EqPresetButtonContains(px, py)) {
        const bool wasOpen = menu.open;
        menu.open = !menu.open;
        menu.naming = false;
        if (!wasOpen)
            loadPresetList();
        return Handled();
    }
    if (menu.open) {
        const int32_t n = static_cast<int32_t>(menu.entries.size());
        const int32_t k = EqPresetIndexAt(menu, px, py);
        if (k >= 0 && k < n) {
            if (px > 1042.0 && menu.entries[static_cast<size_t>(k)].isUser)
                deletePreset(k);
            else
                loadPreset(k);
            return Handled();
        }
        // The row after the last entry starts naming a new preset, and the view asks for keyboard
        // focus to receive the name.
        if (k == n) {
            menu.naming = true;
            menu.typedName.clear();
            return Handled(true);
        }
        menu.open = false;
        menu.naming = false;
    }
    consumed = false;
    return ViewEventResult{};
}

ViewEventResult EqViewLogic::mouseDown(double px, double py, uint32_t clickCount)
{
    // A gesture left open (a release the host never sent) ends here.
    endDrag();
    pullFromController();
    if (model.textField >= 0)
        commitTextEntry();
    bool consumed = false;
    const ViewEventResult presets = pressPresets(px, py, consumed);
    if (consumed)
        return presets;

    const EqHit hit = EqHitTest(model, px, py);
    dragKind = hit.kind;
    dragBand = hit.band;
    dragIndex = hit.index;
    lastY = py;
    lastX = px;
    press(hit, px, py, clickCount);
    return Handled(model.textField >= 0);
}

void EqViewLogic::press(const EqHit& hit, double px, double py, uint32_t clickCount)
{
    const int32_t b = hit.band;
    const bool bandOk = b >= 0 && b < kEqBandCount;
    switch (hit.kind) {
    case kEqHitHandle:
        if (!bandOk)
            return;
        saveUndo();
        model.selectedBand = b;
        if (clickCount < 2) {
            beginParamEdit(EqBandFreqId(b));
            beginParamEdit(EqBandGainId(b));
            dragging = true;
        } else {
            toggle(EqBandOnId(b), model.bands[b].on);
        }
        return;
    case kEqHitQRing:
        if (!bandOk)
            return;
        saveUndo();
        model.selectedBand = b;
        beginParamEdit(EqBandQId(b));
        startValue = param(EqBandQId(b));
        dragging = true;
        return;
    case kEqHitKnob: {
        if (!bandOk || hit.index < 0 || hit.index > 2)
            return;
        saveUndo();
        model.selectedBand = b;
        const uint32_t k = static_cast<uint32_t>(5 * b + 2 + hit.index);
        beginParamEdit(k);
        knobIndex = hit.index;
        startValue = param(k);
        dragging = true;
        return;
    }
    case kEqHitBypass:
        toggle(kEqBypassId, model.bypass);
        return;
    case kEqHitAB:
        switchAB();
        return;
    case kEqHitUndo:
        undo();
        return;
    case kEqHitRedo:
        redo();
        return;
    case kEqHitReset:
        reset();
        return;
    case kEqHitTypeChip: {
        if (!bandOk)
            return;
        saveUndo();
        const int32_t t = model.bands[b].type;
        const int32_t current = TypeGroupOf(t);
        const int32_t next = (t == kEqLowCut24 || t == kEqHighCut24)   ? 48
                             : (t == kEqLowCut48 || t == kEqHighCut48) ? 12
                                                                       : 24;
        const int32_t g = hit.index;
        const int32_t slope = (g == current && (g == 3 || g == 4)) ? next : 12;
        editOnce(EqBandTypeId(b), EqTypeToNormalized(TypeFromGroup(g, slope)));
        return;
    }
    case kEqHitAddDelete:
        if (hit.index == 0) {
            for (int32_t k = 0; k < kEqBandCount; ++k) {
                if (!model.bands[k].on) {
                    saveUndo();
                    model.selectedBand = k;
                    editOnce(EqBandOnId(k), 1.0);
                    return;
                }
            }
        } else if (bandOk) {
            saveUndo();
            editOnce(EqBandOnId(b), 0.0);
        }
        return;
    case kEqHitRange:
        model.displayRangeDb = EqNextDisplayRange(model.displayRangeDb);
        return;
    case kEqHitDeleteMark:
        if (!bandOk)
            return;
        saveUndo();
        model.selectedBand = b;
        editOnce(EqBandOnId(b), 0.0);
        return;
    case kEqHitCurve:
        if (!bandOk)
            return;
        saveUndo();
        model.selectedBand = b;
        beginParamEdit(EqBandGainId(b));
        beginParamEdit(EqBandQId(b));
        startValue = param(EqBandQId(b));
        dragging = true;
        return;
    case kEqHitGraph: {
        if (clickCount < 2)
            return;
        for (int32_t k = 0; k < kEqBandCount; ++k) {
            if (model.bands[k].on)
                continue;
            saveUndo();
            model.selectedBand = k;
            const double r = EqDisplayRange(model);
            const double g = std::clamp(EqGraphYToGain(py, r), -24.0, 24.0);
            const uint32_t ids[5] = {EqBandOnId(k), EqBandTypeId(k), EqBandFreqId(k), EqBandGainId(k), EqBandQId(k)};
            const double values[5] = {1.0, EqTypeToNormalized(kEqBell), (px - kEqGraphLeft) / 1020.0, GainToNorm(g),
                                      std::log(10.0) / kLn180};
            for (int i = 0; i < 5; ++i) {
                beginParamEdit(ids[i]);
                performParamEdit(ids[i], values[i]);
            }
            closeEdits();
            return;
        }
        return;
    }
    case kEqHitAudition:
        if (!bandOk)
            return;
        setAudition(model.auditionBand == b ? -1 : b);
        return;
    case kEqHitValueField:
        if (!bandOk)
            return;
        model.selectedBand = b;
        startTextEntry(hit.index);
        return;
    case kEqHitDynSwitch:
        if (!bandOk)
            return;
        beginParamEdit(EqDynOnId(b));
        performParamEdit(EqDynOnId(b), model.bands[b].dynOn ? 0.0 : 1.0);
        return;
    case kEqHitPhaseInvert:
        toggle(kEqPhaseInvertId, model.phaseInvert);
        return;
    case kEqHitAutoGain:
        toggle(kEqAutoGainId, model.autoGain);
        return;
    case kEqHitMute:
        if (bandOk)
            toggle(EqMuteId(b), model.bands[b].mute);
        return;
    case kEqHitSolo:
        if (bandOk)
            toggle(EqSoloId(b), model.bands[b].solo);
        return;
    default:
        return;
    }
}

ViewEventResult EqViewLogic::mouseMove(double px, double py, bool fine)
{
    model.pointerX = px;
    model.pointerY = py;
    if (dragging) {
        const double f = fine ? 0.2 : 1.0;
        const int32_t b = dragKind == kEqHitKnob ? model.selectedBand : dragBand;
        if (b >= 0 && b < kEqBandCount) {
            // One pixel is 0.35 dB, or 0.07 dB in fine mode, so 10 pixels up add 3.5 dB. It works
            // on the distance since the last event, so lastY must be updated after this call and
            // not before.
            auto dragGain = [&]() {
                if (!EqTypeHasGain(model.bands[b].type))
                    return;
                const double g = std::clamp(model.bands[b].gainDb + (lastY - py) * 0.35 * f, -24.0, 24.0);
                performParamEdit(EqBandGainId(b), GainToNorm(g));
            };
            switch (dragKind) {
            case kEqHitHandle: {
                // Frequency follows the pointer's absolute position, so fine mode slows only the
                // gain.
                const double hz = std::clamp(EqGraphXToFreq(px), 20.0, 20000.0);
                performParamEdit(EqBandFreqId(b), FreqToNorm(hz));
                dragGain();
                lastY = py;
                break;
            }
            case kEqHitQRing:
                performParamEdit(EqBandQId(b), startValue + (lastY - py) * f / 90.0);
                lastY = py;
                // Reading back the clamped value stops overshoot from building up: from 0.95, 9
                // pixels up give 1.0, not 1.05, and 9 pixels back down give 0.9 at once.
                startValue = param(EqBandQId(b));
                break;
            case kEqHitKnob: {
                const uint32_t k = static_cast<uint32_t>(5 * b + 2 + knobIndex);
                // The gain knob moves 0.35 dB per pixel, like a handle, divided by its 48 dB
                // range. The other two cross their range in 90 pixels.
                const double perUnit = knobIndex == 1 ? 0.35 / 48.0 : 1.0 / 90.0;
                performParamEdit(k, startValue + (lastY - py) * f * perUnit);
                lastY = py;
                startValue = param(k);
                break;
            }
            case kEqHitCurve:
                dragGain();
                // Sideways movement sets Q, with 220 pixels for the full range, while vertical
                // movement sets gain.
                performParamEdit(EqBandQId(b), startValue + (px - lastX) / 220.0 * f);
                lastY = py;
                lastX = px;
                startValue = param(EqBandQId(b));
                break;
            default:
                break;
            }
        }
        return Handled();
    }
    const EqHit hit = EqHitTest(model, px, py);
    const int32_t h = (hit.kind == kEqHitHandle || hit.kind == kEqHitQRing) ? hit.kind : 0;
    ViewEventResult r;
    // Repaints only when the hovered band or part changes, not on every pointer move.
    if (hit.band != model.hoverBand || h != model.hoverKind) {
        model.hoverBand = hit.band;
        model.hoverKind = h;
        r.repaint = true;
    }
    return r;
}

ViewEventResult EqViewLogic::mouseUp()
{
    endDrag();
    ViewEventResult r;
    r.handled = true;
    return r;
}

ViewEventResult EqViewLogic::wheel(double px, double py, double dy)
{
    ViewEventResult r;
    // Rejects NaN and infinity before dy enters the Q calculation.
    if (!std::isfinite(dy))
        return r;
    PresetMenuState& menu = model.presetMenu;
    // An open menu takes the wheel wherever the pointer is, and moves one row per event whatever
    // the size of dy.
    if (menu.open) {
        const int32_t n = static_cast<int32_t>(menu.entries.size());
        if (dy > 0)
            menu.scroll = std::max(0, menu.scroll - 1);
        else if (dy < 0)
            menu.scroll = std::min(menu.scroll + 1, std::max(0, n - kEqPresetRowsShown));
        return Handled();
    }
    // A drag holds its own gesture; a wheel step would nest a second one.
    if (dragging)
        return r;
    pullFromController();
    const EqHit hit = EqHitTest(model, px, py);
    if (hit.kind != kEqHitHandle && hit.kind != kEqHitQRing)
        return r;
    const int32_t b = hit.band;
    if (b < 0 || b >= kEqBandCount)
        return r;
    saveUndo();
    const uint32_t id = EqBandQId(b);
    // A step of 1 moves Q by 4 percent of its range, so 25 steps cross it.
    const double n = Clamp01(param(id) + dy * 0.04);
    const bool opened = edits.begin(id);
    edits.perform(id, n);
    pullFromController();
    if (opened)
        edits.end(id);
    model.selectedBand = b;
    return Handled();
}

// Keys.

ViewEventResult EqViewLogic::textKey(ViewKey key, uint32_t c)
{
    switch (key) {
    case ViewKey::Escape:
        model.textField = kEqFieldNone;
        model.textBuffer.clear();
        return Handled();
    case ViewKey::Return:
        commitTextEntry();
        return Handled();
    case ViewKey::Back:
        if (!model.textBuffer.empty())
            model.textBuffer.pop_back();
        return Handled();
    case ViewKey::Character:
        // The length limit keeps the text short. Accepted characters are single bytes, so Back can
        // drop one byte at a time.
        if (ValueTextChar(c) && model.textBuffer.size() < 14) {
            model.textBuffer += static_cast<char>(c);
            return Handled();
        }
        return ViewEventResult{};
    default:
        return ViewEventResult{};
    }
}

ViewEventResult EqViewLogic::namingKey(ViewKey key, uint32_t c)
{
    PresetMenuState& menu = model.presetMenu;
    switch (key) {
    case ViewKey::Escape:
        menu.naming = false;
        menu.typedName.clear();
        return Handled();
    case ViewKey::Return: {
        // Copied because savePreset takes a reference and clears menu.typedName.
        const std::string name = menu.typedName;
        savePreset(name);
        return Handled();
    }
    case ViewKey::Back:
        ErasePresetNameChar(menu.typedName);
        return Handled();
    case ViewKey::Character:
        if (TypePresetNameChar(menu.typedName, c))
            return Handled();
        return ViewEventResult{};
    default:
        return ViewEventResult{};
    }
}

ViewEventResult EqViewLogic::key(ViewKey key, uint32_t c)
{
    if (model.textField >= 0)
        return textKey(key, c);
    if (model.presetMenu.naming)
        return namingKey(key, c);

    // A key that selects or edits ends a drag first, as a press does.
    const int32_t sel = EqSelectedBand(model);
    if (key == ViewKey::Tab) {
        endDrag();
        model.selectedBand = sel < 0 ? 0 : (sel + 1) % kEqBandCount;
        return Handled();
    }
    if (key == ViewKey::Character) {
        if (c >= '1' && c <= '8') {
            endDrag();
            model.selectedBand = static_cast<int32_t>(c - '1');
            return Handled();
        }
        return ViewEventResult{};
    }
    if (sel < 0)
        return ViewEventResult{};
    switch (key) {
    case ViewKey::Delete:
        endDrag();
        saveUndo();
        resetBand(sel);
        return Handled();
    case ViewKey::Left:
    case ViewKey::Right: {
        endDrag();
        saveUndo();
        const uint32_t id = EqBandFreqId(sel);
        editOnce(id, param(id) + (key == ViewKey::Left ? -0.01 : 0.01));
        return Handled();
    }
    case ViewKey::Up:
    case ViewKey::Down: {
        if (!EqTypeHasGain(model.bands[sel].type))
            return Handled();
        endDrag();
        saveUndo();
        const uint32_t id = EqBandGainId(sel);
        editOnce(id, param(id) + (key == ViewKey::Up ? 0.01 : -0.01));
        return Handled();
    }
    default:
        return ViewEventResult{};
    }
}

}  // namespace qelmar::eq
