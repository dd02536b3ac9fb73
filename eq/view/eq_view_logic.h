// The equalizer view's behaviour without VSTGUI: pulls from the controller, timer ticks,
// mouse, wheel and keys, undo and A/B, presets.
#pragma once

#include "eq/view/eq_layout.h"
#include "eq/view/eq_view_model.h"
#include "eq/view/eq_view_presets.h"
#include "framework/ui/param_port.h"
#include "framework/ui/view_events.h"

#include <cstdint>

namespace qelmar::eq {

// The controller as the equalizer's view sees it.
class EqPort : public ParamPort {
public:
    // Copies the latest meter block; false (out untouched) before the first one arrived.
    virtual bool readMeters(MeterBlock& out) = 0;
    // Tells the processor which band to audition (-1 none).
    virtual void sendAudition(int32_t band) = 0;
    // The editor opening (true) or going away (false), so that the spectrum is analysed only
    // while one shows it.
    virtual void sendEditorOpen(bool open) = 0;
};

// True when anything a painter reads differs (exact comparison; NaN counts as a change).
bool EqPaintedValuesDiffer(const EqViewModel& a, const EqViewModel& b);

class EqViewLogic {
public:
    // The port is not owned and must outlive the logic.
    explicit EqViewLogic(EqPort* port);
    EqViewLogic(const EqViewLogic&) = delete;
    EqViewLogic& operator=(const EqViewLogic&) = delete;

    EqViewModel model;

    // Press and drag state.
    int32_t dragKind = kEqHitNone;
    int32_t dragBand = -1;
    int32_t dragIndex = -1;
    bool dragging = false;
    bool abIsA = true;
    int32_t knobIndex = -1;
    double lastY = 0, lastX = 0, startValue = 0;

    EqSnapshot undoSnapshot, redoSnapshot, setA, setB;
    bool canUndo = false;
    bool canRedo = false;

    EqPresetSource presetSource;

    // The editor's open: the port told, audition off, preset list, pull, undo and A/B slots at this state.
    void open();
    // The view going away: open edits closed, audition off, the port told.
    void close();

    void pullFromController();
    // One timer tick; true when a painted value changed.
    bool tick();

    ViewEventResult mouseDown(double x, double y, uint32_t clickCount);
    ViewEventResult mouseMove(double x, double y, bool fine);
    ViewEventResult mouseUp();
    ViewEventResult wheel(double x, double y, double dy);
    ViewEventResult key(ViewKey key, uint32_t character);

    // Edit operations.
    void beginParamEdit(uint32_t id);
    void performParamEdit(uint32_t id, double normalized);
    void closeEdits();
    void editOnce(uint32_t id, double normalized);
    bool editsOpen() const { return edits.any(); }

    // Undo, A/B and resets.
    void saveUndo();
    void applyBands(const EqSnapshot& snapshot);
    void resetBand(int32_t band);
    void resetAll();
    void undo();
    void redo();
    void switchAB();
    void reset();

    // Value text entry.
    void startTextEntry(int32_t field);
    void commitTextEntry();

    // Presets.
    void loadPresetList();
    bool loadPreset(int32_t index);
    bool savePreset(const std::string& typedName);
    bool deletePreset(int32_t index);

private:
    ViewEventResult pressPresets(double x, double y, bool& consumed);
    void press(const EqHit& hit, double px, double py, uint32_t clickCount);
    ViewEventResult textKey(ViewKey key, uint32_t character);
    ViewEventResult namingKey(ViewKey key, uint32_t character);
    // Closes the edits and stops the drag (a press, a release, a key that selects or edits).
    void endDrag();
    void toggle(uint32_t id, bool on);
    void setAudition(int32_t band);
    double param(uint32_t id);

    EqPort* port;
    EditGestures edits;
    bool openSent = false;  // open() told the port; close() tells it once
};

}  // namespace qelmar::eq
