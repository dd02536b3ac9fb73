// How knobs follow the pointer and the wheel, in normalized units.
#pragma once

namespace qelmar {

// Per design unit of vertical drag (fine: Shift held), and per unit of wheel delta.
constexpr double kKnobDragStep = 0.005;
constexpr double kKnobFineDragStep = 0.0008;
constexpr double kKnobWheelStep = 0.03;

// The value of a knob dragged from startValue at height startY to height y (up raises it).
inline double KnobDragValue(double startValue, double startY, double y, bool fine)
{
    const double step = fine ? kKnobFineDragStep : kKnobDragStep;
    return startValue + (startY - y) * step;
}

}  // namespace qelmar
