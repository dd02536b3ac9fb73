// What a view's interaction logic answers to one mouse, wheel or key event.
#pragma once

namespace qelmar {

struct ViewEventResult {
    bool handled = false;  // the event is consumed
    bool repaint = false;  // honoured whether or not the event was handled (hover)
    bool takeFocus = false;
};

// Keys a view can receive; Character carries a Unicode code point, the others none.
enum class ViewKey { Escape, Return, Back, Character, Tab, Delete, Left, Right, Up, Down };

}  // namespace qelmar
