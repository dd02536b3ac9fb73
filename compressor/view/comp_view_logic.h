// The compressor view's behaviour without VSTGUI: model refresh, mouse, wheel and keys.
#pragma once

#include "compressor/view/comp_view_model.h"
#include "framework/ui/param_port.h"
#include "framework/ui/preset_list.h"
#include "framework/ui/view_events.h"

#include <cstdint>

namespace qelmar::compressor {

// The controller as the compressor's view sees it: parameters, and its meter block.
class CompParamPort : public virtual ParamPort {
public:
    // The controller's last meter block; false (out untouched) before the first one.
    virtual bool readMeters(CompMeterBlock& out) = 0;
};

using CompEventResult = ViewEventResult;
using CompKey = ViewKey;

class CompViewLogic {
public:
    // The port is not owned and must outlive the logic; null makes every event inert.
    explicit CompViewLogic(CompParamPort* host);

    CompViewModel model;
    int32_t dragId = -1;
    bool dragging = false;
    double dragStartY = 0;
    double dragStartValue = 0;
    EditGestures gestures;  // every edit the view opens on the port
    PresetStore presets;

    // The store with the compressor's keys and factory presets, bound to the host; then a refresh.
    void buildPresets();
    // Parameters, switches and meters into the model.
    void readModel();
    // The timer: readModel, then one gain-reduction value into the history; true when
    // anything the painters read changed.
    bool tick();
    // Clamps to 0..1, setParamNormalized + performEdit, re-reads the model; the caller holds
    // the id's gesture open.
    void setParam(int32_t id, double normalized);

    // Positions in design units.
    CompEventResult mouseDown(double x, double y, int32_t clickCount);
    CompEventResult mouseMove(double x, double y, bool shift);
    CompEventResult mouseUp();  // also mouse cancel
    CompEventResult wheel(double x, double y, double deltaY);
    // A key press; character is its UTF-32 value (0 for none).
    CompEventResult key(CompKey key, uint32_t character);

    // Ends every open edit (lost release, view removed).
    void closeEdits();

private:
    double normalizedOf(int32_t id);

    CompParamPort* host;
    PresetList list{CompPresetLayout(), model.presetMenu};
};

}  // namespace qelmar::compressor
