// What a view's interaction logic answers to one mouse, wheel or key event.
#pragma once

namespace qelmar {

struct ViewEventResult {
    bool handled = false;
    bool repaint = false;
    bool takeFocus = false;
};

enum class ViewKey { Escape, Return, Back, Character };

}  // namespace qelmar
