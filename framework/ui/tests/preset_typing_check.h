// Keys through a whole view whose logic hands them to its preset list.
#pragma once

#include "framework/ui/preset_list.h"

#include "vstgui/lib/events.h"

#include <gtest/gtest.h>

namespace qelmar::test {

// Typing counts only while a preset name is being entered; key releases are ignored, arrows are
// not consumed, Escape ends the entry.
template <class View>
void ExpectTypingOnlyWhileNaming(View& view)
{
    PresetMenuState& menu = view.logic().model.presetMenu;
    VSTGUI::KeyboardEvent key;
    key.character = 'a';
    view.onKeyboardEvent(key);
    EXPECT_FALSE(static_cast<bool>(key.consumed));
    menu.open = true;
    menu.naming = true;
    VSTGUI::KeyboardEvent typed;
    typed.character = 'a';
    view.onKeyboardEvent(typed);
    EXPECT_TRUE(static_cast<bool>(typed.consumed));
    VSTGUI::KeyboardEvent released(VSTGUI::EventType::KeyUp);
    released.character = 'b';
    view.onKeyboardEvent(released);
    VSTGUI::KeyboardEvent arrow;
    arrow.virt = VSTGUI::VirtualKey::Left;
    view.onKeyboardEvent(arrow);
    EXPECT_FALSE(static_cast<bool>(arrow.consumed));
    EXPECT_EQ(menu.typedName, "a");
    VSTGUI::KeyboardEvent escape;
    escape.virt = VSTGUI::VirtualKey::Escape;
    view.onKeyboardEvent(escape);
    EXPECT_TRUE(static_cast<bool>(escape.consumed));
    EXPECT_FALSE(menu.naming);
}

}  // namespace qelmar::test
