// The reverb view's model and what it needs without VSTGUI: hit tests, the preset list's
// place and the user default file.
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

namespace qelmar::reverb {

constexpr int32_t kRevPresetRowsShown = 14;
constexpr int32_t kRevMenuItems = 5;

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

}  // namespace qelmar::reverb
