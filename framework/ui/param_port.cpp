/*
 * Tracks open edit gestures as a list of ids, so that the port gets begin and end in pairs. A drag
 * calls begin, perform repeatedly, then end; editOnce wraps a single change.
 */
#include "framework/ui/param_port.h"

#include <algorithm>
#include <cmath>

namespace qelmar {

bool EditGestures::begin(uint32_t id)
{
    if (isOpen(id))
        return false;
    open.push_back(id);
    port->beginEdit(id);
    return true;
}

void EditGestures::perform(uint32_t id, double normalized)
{
    const double v = std::isnan(normalized) ? 0.0 : std::clamp(normalized, 0.0, 1.0);
    port->setParamNormalized(id, v);
    port->performEdit(id, v);
}

void EditGestures::end(uint32_t id)
{
    const auto it = std::find(open.begin(), open.end(), id);
    if (it == open.end())
        return;
    open.erase(it);
    port->endEdit(id);
}

void EditGestures::endAll()
{
    std::vector<uint32_t> closing;
    // Emptied before the calls, so a port that calls back into end finds nothing to close twice.
    closing.swap(open);
    for (uint32_t id : closing)
        port->endEdit(id);
}

void EditGestures::editOnce(uint32_t id, double normalized)
{
    // Only the call that opened the gesture closes it, so a drag in progress on this id survives.
    const bool opened = begin(id);
    perform(id, normalized);
    if (opened)
        end(id);
}

bool EditGestures::isOpen(uint32_t id) const
{
    return std::find(open.begin(), open.end(), id) != open.end();
}

}  // namespace qelmar
