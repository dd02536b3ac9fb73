// The reverb view's model and everything it does without VSTGUI: value cache, set writes,
// the user default file, hit tests, settings-menu commands, mouse, wheel and keyboard handling.
#pragma once

#include "framework/presets/preset_store.h"
#include "framework/ui/param_port.h"
#include "framework/ui/preset_list.h"
#include "framework/ui/view_events.h"
#include "reverb/rev_params.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace qelmar {

constexpr int32_t kRevPresetRowsShown = 14;
constexpr int32_t kRevMenuItems = 5;
constexpr const char* kRevPluginId = "qelmar-reverb";

// What the painters read.
struct RevViewModel {
    RevViewModel();
    double values[kRevParamCount];  // plain value of every parameter
    bool bypassOn = false;
    bool hasLogo = false;
    bool menuOpen = false;
    int32_t menuHover = -1;
    PresetMenuState presetMenu;
};

enum RevHitKind : int32_t {
    kRevHitNone = 0,
    kRevHitKnob = 1,
    kRevHitToggle = 2,
    kRevHitStyle = 5,
    kRevHitAutoGate = 6,
    kRevHitFreeze = 7,
    kRevHitSwitch = 8,
    kRevHitSettings = 13,
};

struct RevHit {
    int32_t kind = kRevHitNone;
    int32_t id = -1;
    int32_t index = -1;  // style segment 0..2
};

// The control at a design point (menu and preset list not considered).
RevHit RevHitTest(double x, double y);

// Settings-menu item whose band holds the design point, -1 for none.
int32_t RevMenuItemAt(double x, double y);

// The preset button at (470, 9), 200 x 26, and its list below it.
const PresetListLayout& RevPresetLayout();

// Preset list index under a design point while the list is open: an entry, count for the
// save row, larger for no row; -1 outside the list area.
int32_t RevPresetListIndexAt(const PresetMenuState& menu, double x, double y);

// Path of "_user_default.txt" in the reverb's preset folder.
std::string RevUserDefaultPath();

// Reads "id value" pairs into values (227 normalized values) until a pair fails to convert.
// Ids that are not editable and values that are not finite are skipped; values clamp to 0..1.
void ReadRevUserDefault(std::FILE* file, std::vector<double>& values);

// Writes one "%d %.9f\n" line per editable id in ascending order.
void WriteRevUserDefault(std::FILE* file, const std::vector<double>& values);

// The normalized values (227) a new instance starts from: every default, with the user default
// file read over them when it can be opened (true then). Processor and controller both start
// from it, so a restored project, which replaces these values, is never touched by the file.
bool RevStartingValues(std::vector<double>& values);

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

}  // namespace qelmar
