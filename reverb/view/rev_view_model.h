// The reverb view's state and everything it does without VSTGUI: value cache, set writes,
// the user default file, hit tests, settings-menu commands, mouse, wheel and keyboard handling.
#pragma once

#include "preset_store.h"
#include "view_events.h"
#include "rev_params.h"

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
struct RevViewState {
    RevViewState();
    double values[kRevParamCount];  // plain value of every parameter
    bool bypassOn = false;
    bool hasLogo = false;
    bool menuOpen = false;
    int32_t menuHover = -1;
    PresetMenuState presetMenu;
};

// The controller as the view sees it (the SDK's EditController method names).
class RevParamPort {
public:
    virtual ~RevParamPort() = default;
    virtual double getParamNormalized(uint32_t id) = 0;
    virtual void setParamNormalized(uint32_t id, double value) = 0;
    virtual void performEdit(uint32_t id, double value) = 0;
    virtual void beginEdit(uint32_t id) = 0;
    virtual void endEdit(uint32_t id) = 0;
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

// What an event asks of the VSTGUI view.
using RevEventResult = ViewEventResult;
using RevKey = ViewKey;

enum RevMenuCommand : int32_t { kRevCopy = 0, kRevPaste = 1, kRevCompareAB = 2, kRevResetAll = 3, kRevSetDefault = 4 };

class RevViewLogic {
public:
    // The port is not owned and must outlive the logic.
    explicit RevViewLogic(RevParamPort* port);

    RevViewState state;
    RevHit lastHit;
    bool dragging = false;
    double dragStartY = 0;
    double dragStartValue = 0;
    int32_t editParam = -1;
    std::vector<double> copyBuffer;
    std::vector<double> snapshotA;
    std::vector<double> snapshotB;
    bool copyValid = false;
    uint32_t abSlot = 0;

    // The reverb's preset store bound to the port, then the list refreshed.
    void buildPresets();
    const PresetStore* presetStore() const { return store.get(); }

    void pullFromController();
    // Clamps, writes and re-reads; the caller brackets it with beginEdit / endEdit.
    void setParam(uint32_t id, double normalized);
    // Writes every editable id of a set of 227 normalized values (any other size: nothing).
    void applyNormalizedValues(const std::vector<double>& values);
    // The 227 current normalized values.
    std::vector<double> currentSet();
    // Applies the user default file when it can be opened; false when there is none.
    bool applyUserDefault();
    void runMenuCommand(int32_t item);

    RevEventResult mouseDown(double x, double y, uint32_t clickCount);
    RevEventResult mouseMove(double x, double y, bool fine);
    RevEventResult mouseUp();
    RevEventResult wheel(double x, double y, double dy);
    RevEventResult key(RevKey key, uint32_t character);

private:
    void toggle(uint32_t id);
    void setSwitch(uint32_t id, double normalized);

    RevParamPort* port;
    std::unique_ptr<PresetStore> store;
};

}  // namespace qelmar
