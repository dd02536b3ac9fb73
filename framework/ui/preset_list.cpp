/*
 * Paints the preset button and list and turns input into changes of one PresetMenuState. Painting
 * and hit testing share the same numbering: a row's index is scroll plus its position, and the
 * index equal to the entry count is the save row. A press toggles the list, loads or deletes an
 * entry, or starts name entry, after which key edits typedName until Return saves it or Escape
 * drops it. Loading, saving and deleting go through actions, which is either the store adapter or
 * the view's own object.
 */
#include "framework/ui/preset_list.h"

#include "framework/text/arabic_text.h"

#include <algorithm>

namespace qelmar {
namespace {

using cui::Color;

constexpr Color kGoldText{212, 175, 55, 255};
constexpr Color kGreyText{140, 140, 146, 255};
constexpr Color kIdleEdge{40, 49, 61, 255};
constexpr Color kButtonFill{13, 18, 25, 255};
constexpr Color kListFill{16, 16, 18, 250};
constexpr Color kHoverEntry{40, 36, 24, 255};
constexpr Color kHoverSave{70, 30, 24, 255};
constexpr Color kFactoryName{236, 230, 208, 255};
constexpr Color kUserName{150, 190, 160, 255};

int32_t EntryCount(const PresetMenuState& menu)
{
    return static_cast<int32_t>(menu.entries.size());
}

}  // namespace

// For a button at (10, 20) of 200 x 30, the list starts at y = 20 + 30 + 6 = 56 and its delete
// zone at x = 10 + 250 - 28 = 232.
PresetListLayout MakePresetListLayout(double buttonX, double buttonY, double buttonW, double buttonH)
{
    PresetListLayout l;
    l.buttonX = buttonX;
    l.buttonY = buttonY;
    l.buttonW = buttonW;
    l.buttonH = buttonH;
    l.listX = buttonX;
    l.listY = buttonY + buttonH + 6;
    l.deleteFromX = l.listX + l.listW - 28;
    return l;
}

int32_t PresetListRows(const PresetListLayout& layout, const PresetMenuState& menu)
{
    // With 20 entries and 14 visible this gives 15 rows; with no entries the save row alone
    // remains. A negative visibleRows counts as zero.
    return std::min(EntryCount(menu), std::max(layout.visibleRows, 0)) + 1;
}

int32_t PresetListMaxScroll(const PresetListLayout& layout, const PresetMenuState& menu)
{
    // 20 entries with 14 visible scroll up to 6, where the 15 rows show indexes 6 to 20 and the
    // last is the save row.
    return std::max(EntryCount(menu) - std::max(layout.visibleRows, 0), 0);
}

bool InPresetButton(const PresetListLayout& l, double x, double y)
{
    // The right and bottom edges are excluded, so a point on them is outside.
    return l.buttonX <= x && x < l.buttonX + l.buttonW && l.buttonY <= y && y < l.buttonY + l.buttonH;
}

int32_t PresetListIndexAt(const PresetListLayout& l, const PresetMenuState& menu, double x, double y)
{
    const double bottom = l.listY + l.rowH * PresetListRows(l, menu);
    // The conditions are negated as a whole so that NaN coordinates also give -1, and the row
    // height is checked before it divides.
    if (!(l.listX <= x && x < l.listX + l.listW && l.listY <= y && y < bottom) || !(l.rowH > 0))
        return -1;
    const auto row = static_cast<int32_t>((y - l.listY) / l.rowH);
    // With listY 56, rowH 32 and scroll 3, y = 130 is row 2 and index 5. If scroll is too large
    // for the list, the index can exceed the entry count, so callers check the upper bound.
    return std::max(menu.scroll, 0) + row;
}

void PaintPresetList(cui::Canvas& c, const PresetListLayout& l, const PresetMenuState& menu)
{
    const double bx = l.buttonX, by = l.buttonY;
    c.fillRect(bx, by, l.buttonW, l.buttonH, kButtonFill);
    c.strokeRect(bx, by, l.buttonW, l.buttonH, menu.open ? kGoldText : kIdleEdge, 1);
    const bool named = !menu.currentName.empty();
    c.text(named ? menu.currentName : "الإعدادات", bx + 12, by + 5, l.buttonW - 40, 18, cui::kAlignLeft, 11.5, named,
           named ? kGoldText : kGreyText);
    const double cx = bx + l.buttonW - 20;
    c.polyline({{cx, by + 10}, {cx + 5, by + 16}, {cx + 10, by + 10}}, kGoldText, 1.6);
    if (!menu.open)
        return;

    const int32_t rows = PresetListRows(l, menu);
    const int32_t count = EntryCount(menu);
    const int32_t scroll = std::max(menu.scroll, 0);
    c.fillRect(l.listX, l.listY, l.listW, l.rowH * rows, kListFill);
    c.strokeRect(l.listX, l.listY, l.listW, l.rowH * rows, kGoldText, 1);
    const double tx = l.listX + 12;
    for (int32_t r = 0; r < rows; ++r) {
        const int32_t k = scroll + r;
        // Nothing follows the save row; if scroll is past its maximum, the remaining rows stay
        // blank.
        if (k > count)
            break;
        const double y = l.listY + l.rowH * r;
        if (k == menu.hoverRow)
            c.fillRect(l.listX + 1, y + 1, l.listW - 2, l.rowH - 2, k == count ? kHoverSave : kHoverEntry);
        if (k == count) {
            // The underscore serves as a caret and is not part of typedName.
            if (menu.naming)
                c.text(menu.typedName + "_", tx, y + 4, l.listW - 24, 26, cui::kAlignLeft, 10, true, kGoldText);
            else
                c.text("+ SAVE AS...", tx, y + 4, l.listW - 24, 26, cui::kAlignLeft, 10, true, kGreyText);
            continue;
        }
        const PresetEntry& e = menu.entries[static_cast<size_t>(k)];
        c.text(e.name, tx, y + 4, l.listW - 44, 26, cui::kAlignLeft, 10, !e.isUser,
               e.isUser ? kUserName : kFactoryName);
        // Only user entries carry the mark, matching the isUser test in mouseDown. In the usual
        // layout the delete zone starts 4 units left of it.
        if (e.isUser)
            c.text("x", l.listX + l.listW - 24, y + 3, 16, 28, cui::kAlignCenter, 12, true, kGreyText);
    }
}

void BindPresetGestures(PresetStore& store, EditGestures* gestures)
{
    store.getValue = [gestures](int32_t id) {
        return static_cast<double>(gestures->target()->getParamNormalized(static_cast<uint32_t>(id)));
    };
    // editOnce joins a gesture already open on the id and otherwise makes a complete one, so a
    // preset write during a drag leaves the drag open.
    store.setValue = [gestures](int32_t id, double v) { gestures->editOnce(static_cast<uint32_t>(id), v); };
}

void PresetList::setStore(const PresetStore* s)
{
    // Only the pointer is kept, so the store must outlive its use here. This call and setActions
    // set the same field, and the later one wins.
    storeActions.store = s;
    actions = s ? &storeActions : nullptr;
}

void PresetList::refresh()
{
    if (actions)
        actions->refresh(menu);
}

PresetPress PresetList::mouseDown(double x, double y, ViewEventResult& result)
{
    // The button is tested before the list, so it also closes an open one.
    if (InPresetButton(layout, x, y)) {
        menu.open = !menu.open;
        menu.naming = false;
        // Entries are rebuilt on each opening, so the list picks up presets that changed while it
        // was closed.
        if (menu.open)
            refresh();
        result.handled = result.repaint = true;
        return PresetPress::Toggled;
    }
    if (!menu.open)
        return PresetPress::None;
    const int32_t count = EntryCount(menu);
    const int32_t k = PresetListIndexAt(layout, menu, x, y);
    if (k >= 0 && k < count) {
        result.handled = result.repaint = true;
        // Deleting keeps the list open, and so does a load that fails; both end as Handled.
        if (x > layout.deleteFromX && menu.entries[static_cast<size_t>(k)].isUser) {
            if (actions)
                actions->remove(menu, k);
        } else if (actions && actions->load(menu, k)) {
            menu.open = false;
            menu.naming = false;
            return PresetPress::Loaded;
        }
        return PresetPress::Handled;
    }
    if (k == count) {
        menu.naming = true;
        menu.typedName.clear();
        // Focus is requested because the name is typed through key, which needs the keyboard
        // events.
        result.handled = result.repaint = result.takeFocus = true;
        return PresetPress::Handled;
    }
    // A press elsewhere closes the list and still works the control under it.
    menu.open = false;
    menu.naming = false;
    menu.hoverRow = -1;
    // handled stays false so that the caller can pass the same press on.
    result.repaint = true;
    return PresetPress::None;
}

ViewEventResult PresetList::mouseMove(double x, double y)
{
    ViewEventResult r;
    if (!menu.open)
        return r;
    const int32_t k = PresetListIndexAt(layout, menu, x, y);
    const int32_t hover = k >= 0 && k <= EntryCount(menu) ? k : -1;
    // Moves within one row cause no repaint. They still count as handled, even off the list, while
    // it is open.
    r.repaint = hover != menu.hoverRow;
    menu.hoverRow = hover;
    r.handled = true;
    return r;
}

ViewEventResult PresetList::wheel(double dy)
{
    ViewEventResult r;
    if (!menu.open)
        return r;
    // The size of the delta is ignored: one event moves one row. The clamp also pulls back a
    // scroll left too large after entries were deleted.
    const int32_t next = menu.scroll + (dy > 0 ? -1 : 1);
    menu.scroll = std::clamp(next, 0, PresetListMaxScroll(layout, menu));
    r.handled = r.repaint = true;
    return r;
}

ViewEventResult PresetList::key(ViewKey key, uint32_t character)
{
    ViewEventResult r;
    if (!menu.naming)
        return r;
    switch (key) {
    case ViewKey::Escape:
        menu.naming = false;
        menu.typedName.clear();
        break;
    case ViewKey::Return:
        // An empty name becomes the default name.
        if (actions)
            actions->save(menu, menu.typedName);
        menu.naming = false;
        menu.typedName.clear();
        menu.open = false;
        break;
    case ViewKey::Back:
        ErasePresetNameChar(menu.typedName);
        break;
    case ViewKey::Character:
        // A character that is not accepted stays unhandled, so the key event is not consumed.
        if (!TypePresetNameChar(menu.typedName, character))
            return r;
        break;
    default:
        return r;
    }
    r.handled = r.repaint = true;
    return r;
}

}  // namespace qelmar
