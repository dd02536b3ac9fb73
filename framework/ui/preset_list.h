// The preset button and its drop-down list, shared by the editors: painting, hit testing,
// clicks, hover, wheel scrolling and preset-name typing on a PresetMenuState.
#pragma once

#include "framework/presets/preset_store.h"
#include "framework/ui/canvas.h"
#include "framework/ui/param_port.h"
#include "framework/ui/view_events.h"

#include <cstdint>
#include <string>

namespace qelmar {

// Where one editor puts its preset button and list, in design units.
struct PresetListLayout {
    double buttonX = 0, buttonY = 0, buttonW = 0, buttonH = 0;
    double listX = 0, listY = 0, listW = 250;
    double rowH = 32;
    int32_t visibleRows = 14;  // entries shown at once; the save row comes on top of them
    double deleteFromX = 0;    // a click right of this on a user row deletes it
};

// A list placed the usual way: below the button (6 units gap), 250 wide, the delete mark at its right.
PresetListLayout MakePresetListLayout(double buttonX, double buttonY, double buttonW, double buttonH);

// Rows the open list shows: min(entries, visibleRows) + 1.
int32_t PresetListRows(const PresetListLayout& layout, const PresetMenuState& menu);
// The largest scroll position: max(0, entries - visibleRows).
int32_t PresetListMaxScroll(const PresetListLayout& layout, const PresetMenuState& menu);
bool InPresetButton(const PresetListLayout& layout, double x, double y);
// The entry index under a point of the list area (scroll + row; the entry count for the save
// row), or -1 outside it.
int32_t PresetListIndexAt(const PresetListLayout& layout, const PresetMenuState& menu, double x, double y);

// The button, and the list when it is open.
void PaintPresetList(cui::Canvas& canvas, const PresetListLayout& layout, const PresetMenuState& menu);

// What a press did to the preset list.
enum class PresetPress {
    None,     // not the list's: the press goes on to the controls (an open list was closed)
    Toggled,  // the button opened or closed the list
    Loaded,   // a preset was applied and the list closed
    Handled,  // any other row click (delete, a failed load, the save row)
};

// Binds a store to a port through the view's gestures, so a preset write never nests inside
// an open gesture. The gestures must outlive the store.
void BindPresetGestures(PresetStore& store, EditGestures* gestures);

// What the list does with its rows: a PresetStore's operations, or a view's own.
class PresetActions {
public:
    virtual ~PresetActions() = default;
    // Rebuilds menu.entries.
    virtual void refresh(PresetMenuState& menu) = 0;
    // Applies entry index; false leaves the list open.
    virtual bool load(PresetMenuState& menu, int32_t index) = 0;
    // Saves the current values under name (empty: the default name).
    virtual void save(PresetMenuState& menu, const std::string& name) = 0;
    // Deletes user entry index.
    virtual void remove(PresetMenuState& menu, int32_t index) = 0;
};

// One view's preset list: its layout, the menu state it works on (owned by the view's model,
// which its painters read) and what its rows do.
class PresetList {
public:
    PresetList(const PresetListLayout& layout, PresetMenuState& menu) : layout(layout), menu(menu) {}
    PresetList(const PresetList&) = delete;
    PresetList& operator=(const PresetList&) = delete;

    const PresetListLayout layout;
    PresetMenuState& menu;

    // The store the list loads, saves and deletes with; null leaves the rows inert.
    void setStore(const PresetStore* s);
    // A view's own operations instead of a store (not owned; null leaves the rows inert).
    void setActions(PresetActions* a) { actions = a; }
    void refresh();

    void paint(cui::Canvas& canvas) const { PaintPresetList(canvas, layout, menu); }
    // A mouse press; result.takeFocus is set when name entry starts.
    PresetPress mouseDown(double x, double y, ViewEventResult& result);
    // Hover over the open list; unhandled while it is closed.
    ViewEventResult mouseMove(double x, double y);
    // Scrolls the open list by one row; unhandled while it is closed.
    ViewEventResult wheel(double dy);
    // Name entry keys; unhandled unless a name is being typed.
    ViewEventResult key(ViewKey key, uint32_t character);

private:
    class StoreActions final : public PresetActions {
    public:
        const PresetStore* store = nullptr;
        void refresh(PresetMenuState& menu) override { store->refresh(menu); }
        bool load(PresetMenuState& menu, int32_t index) override { return store->loadPreset(menu, index); }
        void save(PresetMenuState& menu, const std::string& name) override { store->savePreset(menu, name); }
        void remove(PresetMenuState& menu, int32_t index) override { store->deletePreset(menu, index); }
    };

    StoreActions storeActions;
    PresetActions* actions = nullptr;
};

}  // namespace qelmar
