/*
 * Builds fixed equalizer states and a view that shows them, without a host or audio. A scene
 * number selects a model and matching command flags; MakeEqDemoView then hands the model to an
 * EqDemoPort, which turns its settings into normalized parameters, and copies the remaining
 * view-only state straight into the view's logic. A field added to the model must go by one of
 * these two routes to reach the view.
 */
#include "eq/view/tools/eq_demo_state.h"

#include <cmath>

namespace qelmar::eq {

// Fills in a common base state first and then lets the scene change parts of it. An unknown scene
// number returns the base unchanged.
EqViewModel EqDemoModel(int32_t scene)
{
    EqViewModel m;
    m.bands[0] = BandSetting{true, kEqLowCut24, 40, 0, 0.707};
    m.bands[1] = BandSetting{true, kEqLowShelf, 120, 3, 0.707};
    m.bands[2] = BandSetting{true, kEqBell, 350, -4, 1.4};
    m.bands[3] = BandSetting{true, kEqBell, 2500, 4.5, 0.9};
    m.bands[4] = BandSetting{true, kEqNotch, 6000, 0, 4};
    m.bands[5] = BandSetting{true, kEqHighShelf, 10000, 2.5, 0.707};
    m.bands[6] = BandSetting{false, kEqBell, 1000, 0, 0.707};
    m.bands[7] = BandSetting{false, kEqHighCut12, 18000, 0, 0.707};
    m.bands[2].dynOn = true;
    m.bands[2].dynThresholdDb = -24;
    m.bands[2].dynRangeDb = 6;
    m.bands[2].dynAttackMs = 5;
    m.bands[2].dynReleaseMs = 180;
    m.selectedBand = 2;
    m.outputDb = -1.5;
    m.autoGain = true;

    m.metersValid = true;
    m.meters.inputPeakDb = -9;
    m.meters.inputRmsDb = -17;
    m.meters.outputPeakDb = -7.5;
    m.meters.outputRmsDb = -15.2;
    m.meters.outputPeakHoldDb = -4;
    m.meters.sampleRate = 48000;
    m.meters.binCount = kEqSpectrumBands;
    for (int i = 0; i < kEqSpectrumBands; ++i) {
        // Bin centres are spaced evenly in log frequency from 20 Hz to 20 kHz; the result is the
        // distance from 200 Hz in octaves.
        const double octave = std::log2(20 * std::pow(1000.0, (i + 0.5) / kEqSpectrumBands) / 200);
        // A bump of 8 dB centred on 900 Hz; one octave away it has shrunk to 8 * exp(-3), about
        // 0.4 dB.
        const double formant =
            8 * std::exp(-std::pow(std::log2(20 * std::pow(1000.0, (i + 0.5) / kEqSpectrumBands) / 900), 2) * 3);
        // The level falls 4.5 dB per octave and is held flat below 100 Hz, where the octave is
        // limited to -1: -24 + 4.5 = -19.5 dB before bump and ripple.
        m.meters.spectrumDb[i] =
            static_cast<float>(-24 - 4.5 * std::max(octave, -1.0) + formant + 1.5 * std::sin(i * 0.7));
    }
    m.meters.dynGainDb[2] = -3.5f;

    // Factory entries come first and have no path, as in the real list; the true flag marks user
    // presets.
    m.presetMenu.entries = {{"خام", false, ""},
                            {"قرآن", false, ""},
                            {"نشيد", false, ""},
                            {"بودكاست", false, ""},
                            {"Friday khutbah", true, "a.json"},
                            {"صوت دافئ للتلاوة الطويلة", true, "b.json"}};
    m.presetMenu.currentName = "نشيد";

    switch (scene) {
    case kEqDemoPlaying:
        m.pointerX = 640;
        m.pointerY = 220;
        m.hoverBand = 3;
        m.hoverKind = 1;
        break;
    case kEqDemoTyping:
        m.selectedBand = 3;
        m.bands[3].dynOn = true;
        m.bands[3].dynRangeDb = 4;
        m.meters.dynGainDb[3] = -2.1f;
        // Field 0 is the frequency, shown in the middle of being typed.
        m.textField = 0;
        m.textBuffer = "2.5k";
        m.auditionBand = 3;
        m.phaseInvert = true;
        m.presetMenu.currentName = "صوت دافئ للتلاوة الطويلة";
        break;
    case kEqDemoMenu:
        m.presetMenu.open = true;
        m.presetMenu.naming = true;
        m.presetMenu.typedName = "ليلة";
        break;
    case kEqDemoBypassed:
        m.bypass = true;
        m.selectedBand = -1;
        m.presetMenu.currentName.clear();
        break;
    default:
        break;
    }
    return m;
}

EqCommandState EqDemoCommands(int32_t scene)
{
    EqCommandState c;
    c.canUndo = scene != kEqDemoBypassed;
    c.canRedo = scene == kEqDemoTyping;
    c.abIsA = scene != kEqDemoMenu;
    return c;
}

// Applies the inverse of each parameter's scale. Frequency, Q, attack and release are logarithmic,
// so they must be above zero.
EqDemoPort::EqDemoPort(const EqViewModel& m) : meters(m.meters), metersValid(m.metersValid)
{
    auto flag = [](bool on) { return on ? 1.0 : 0.0; };
    for (int b = 0; b < kEqBandCount; ++b) {
        const BandSetting& s = m.bands[b];
        normalized[EqBandOnId(b)] = flag(s.on);
        // The middle of one of 14 equal steps, so rounding cannot land on a neighbouring type.
        normalized[EqBandTypeId(b)] = (s.type + 0.5) / 14;
        // 20 Hz gives 0 and 20 kHz gives 1; 1000 Hz gives log(50) / log(1000), about 0.566.
        normalized[EqBandFreqId(b)] = std::log(s.freqHz / 20) / std::log(1000.0);
        // -24 dB gives 0, 0 dB gives 0.5 and 24 dB gives 1.
        normalized[EqBandGainId(b)] = (s.gainDb / 24 + 1) / 2;
        normalized[EqBandQId(b)] = std::log(s.q / 0.1) / std::log(180.0);
        normalized[EqDynOnId(b)] = flag(s.dynOn);
        // The scale runs from -60 to 0 dB, so -24 becomes 0.6.
        normalized[EqDynThresholdId(b)] = (s.dynThresholdDb + 60) / 60;
        normalized[EqDynRangeId(b)] = s.dynRangeDb / 24;
        normalized[EqDynAttackId(b)] = std::log(s.dynAttackMs / 0.2) / std::log(2500.0);
        normalized[EqDynReleaseId(b)] = std::log(s.dynReleaseMs / 5) / std::log(800.0);
        normalized[EqMuteId(b)] = flag(s.mute);
        normalized[EqSoloId(b)] = flag(s.solo);
    }
    normalized[kEqOutputId] = (m.outputDb / 18 + 1) / 2;
    normalized[kEqBypassId] = flag(m.bypass);
    normalized[kEqPhaseInvertId] = flag(m.phaseInvert);
    normalized[kEqAutoGainId] = flag(m.autoGain);
}

// The returned pointer shares ownership of the view, and the view owns its port.
VSTGUI::SharedPointer<EqView> MakeEqDemoView(const VSTGUI::CRect& size, const EqViewModel& m,
                                             const EqCommandState& commands)
{
    auto view = VSTGUI::makeOwned<EqView>(size, std::make_unique<EqDemoPort>(m));
    EqViewLogic& logic = view->logic();
    EqViewModel& v = logic.model;
    // Band settings and meters are not copied here because they arrive through the port; what
    // follows has no parameter behind it.
    v.selectedBand = m.selectedBand;
    v.hoverBand = m.hoverBand;
    v.hoverKind = m.hoverKind;
    v.displayRangeDb = m.displayRangeDb;
    v.presetMenu = m.presetMenu;
    v.auditionBand = m.auditionBand;
    v.pointerX = m.pointerX;
    v.pointerY = m.pointerY;
    v.textField = m.textField;
    v.textBuffer = m.textBuffer;
    logic.canUndo = commands.canUndo;
    logic.canRedo = commands.canRedo;
    logic.abIsA = commands.abIsA;
    return view;
}

}  // namespace qelmar::eq
