// The compressor view's behaviour without VSTGUI: model refresh, mouse, wheel and keys.
#pragma once

#include "comp_view_model.h"

#include <cstdint>

namespace qelmar {

// What the view calls on the controller.
class CompEditHost {
public:
    virtual ~CompEditHost() = default;
    virtual double getParamNormalized(uint32_t id) = 0;
    virtual void setParamNormalized(uint32_t id, double value) = 0;
    virtual void beginEdit(uint32_t id) = 0;
    virtual void performEdit(uint32_t id, double value) = 0;
    virtual void endEdit(uint32_t id) = 0;
    // The controller's last meter block; false (out untouched) before the first one.
    virtual bool readMeters(CompMeterBlock& out) = 0;
};

struct CompEventResult {
    bool handled = false;
    bool invalidate = false;
    bool wantsFocus = false;  // name entry started: the view asks for keyboard focus
};

enum class CompKey { Escape, Return, Backspace, Other };

// Drag sensitivity in normalized units per design unit, and a wheel step per unit of delta.
constexpr double kCompDragStep = 0.005;
constexpr double kCompFineDragStep = 0.0008;
constexpr double kCompWheelStep = 0.03;

class CompViewLogic {
public:
    explicit CompViewLogic(CompEditHost* host);

    CompViewModel model;
    int32_t dragId = -1;
    bool dragging = false;
    double dragStartY = 0;
    double dragStartValue = 0;
    int32_t editId = -1;  // beginEdit sent, endEdit pending
    PresetStore presets;

    // The store with the compressor's keys and factory presets, bound to the host; then a refresh.
    void buildPresets();
    // Parameters, switches and meters into the model.
    void readModel();
    // The timer: readModel, then one gain-reduction value into the history.
    void tick();
    // Clamps to 0..1, setParamNormalized + performEdit, re-reads the model (no begin/end).
    void setParam(int32_t id, double normalized);

    // Positions in design units.
    CompEventResult mouseDown(double x, double y, int32_t clickCount);
    CompEventResult mouseMove(double x, double y, bool shift);
    CompEventResult mouseUp();  // also mouse cancel
    CompEventResult wheel(double x, double y, double deltaY);
    // A key press; character is its UTF-32 value (0 for none).
    CompEventResult key(CompKey key, uint32_t character);

    // Closes an open edit (view removed mid-drag).
    void endOpenEdit();

private:
    double normalizedOf(int32_t id);

    CompEditHost* host;
};

}  // namespace qelmar
