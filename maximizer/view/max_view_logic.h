// The maximizer view's behaviour without VSTGUI: timer tick, mouse, wheel and keyboard handling
// on the model.
#pragma once

#include "framework/presets/preset_store.h"
#include "framework/ui/param_port.h"
#include "framework/ui/preset_list.h"
#include "framework/ui/view_events.h"
#include "maximizer/view/max_view_model.h"

#include <cstdint>
#include <memory>

namespace qelmar::maximizer {

// What an event asks of the VSTGUI view.
using MaxEventResult = ViewEventResult;
using MaxKey = ViewKey;

class MaxViewLogic {
public:
    // The port is not owned and must outlive the logic.
    explicit MaxViewLogic(ParamPort* port);

    MaxViewModel model;
    int32_t dragParam = -1;
    bool dragging = false;
    double dragStartY = 0;
    double dragStartValue = 0;
    EditGestures gestures;  // every edit the view opens on the port

    // The maximizer's preset store bound to the port, then the list refreshed.
    void buildPresets();
    const PresetStore* presetStore() const { return store.get(); }

    void pullFromController();
    // Clamps, writes and re-reads; the caller holds the id's gesture open.
    void setParam(uint32_t id, double normalized);
    // One timer tick; true when anything the painters read changed.
    bool tick();
    // Ends every open edit (lost release, view removed).
    void closeEdits();

    MaxEventResult mouseDown(double x, double y, uint32_t clickCount);
    MaxEventResult mouseMove(double x, double y, bool fine);
    MaxEventResult mouseUp();
    MaxEventResult wheel(double x, double y, double dy);
    MaxEventResult key(MaxKey key, uint32_t character);

private:
    void toggle(uint32_t id);

    ParamPort* port;
    std::unique_ptr<PresetStore> store;
    PresetList presets{MaxPresetLayout(), model.presetMenu};
};

}  // namespace qelmar::maximizer
