// The reverb view's behaviour without VSTGUI: value cache, set writes, settings-menu commands,
// mouse, wheel and keyboard handling.
#pragma once

#include "framework/presets/preset_store.h"
#include "framework/ui/param_port.h"
#include "framework/ui/preset_list.h"
#include "framework/ui/view_events.h"
#include "reverb/view/rev_view_model.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace qelmar::reverb {

// What an event asks of the VSTGUI view.
using RevEventResult = ViewEventResult;
using RevKey = ViewKey;

enum RevMenuCommand : int32_t { kRevCopy = 0, kRevPaste = 1, kRevCompareAB = 2, kRevResetAll = 3, kRevSetDefault = 4 };

class RevViewLogic {
public:
    // The port is not owned and must outlive the logic.
    explicit RevViewLogic(ParamPort* port);

    RevViewModel model;
    RevHit lastHit;
    bool dragging = false;
    double dragStartY = 0;
    double dragStartValue = 0;
    EditGestures gestures;  // every edit the view opens on the port
    std::vector<double> copyBuffer;
    std::vector<double> snapshotA;
    std::vector<double> snapshotB;
    bool copyValid = false;
    uint32_t abSlot = 0;

    // The reverb's preset store bound to the port, then the list refreshed.
    void buildPresets();
    const PresetStore* presetStore() const { return store.get(); }

    void pullFromController();
    // One timer tick: pullFromController; true when a painted value changed.
    bool tick();
    // Ends every open edit (lost release, view removed).
    void closeEdits();
    // Clamps, writes and re-reads; the caller holds the id's gesture open.
    void setParam(uint32_t id, double normalized);
    // Writes every editable id of a set of 227 normalized values (any other size: nothing).
    void applyNormalizedValues(const std::vector<double>& values);
    // The 227 current normalized values.
    std::vector<double> currentSet();
    // What an opening editor does: the presets, then the controller's values. It writes nothing.
    void prepare();
    void runMenuCommand(int32_t item);

    RevEventResult mouseDown(double x, double y, uint32_t clickCount);
    RevEventResult mouseMove(double x, double y, bool fine);
    RevEventResult mouseUp();
    RevEventResult wheel(double x, double y, double dy);
    RevEventResult key(RevKey key, uint32_t character);

private:
    void toggle(uint32_t id);
    void setOnce(uint32_t id, double normalized);

    ParamPort* port;
    std::unique_ptr<PresetStore> store;
    PresetList presets{RevPresetLayout(), model.presetMenu};
};

}  // namespace qelmar::reverb
