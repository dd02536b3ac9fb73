/*
 * Maps design points to controls, menu items and preset rows, and reads and writes the user
 * default file. The geometry is fixed numbers, so a hit depends on the point alone and not on what
 * is open; the caller must consider the menu and the preset list itself. The file code works on
 * full sets of normalized values and ignores a set of another size.
 */
#include "reverb/view/rev_view_model.h"

#include "framework/presets/preset_files.h"
#include "framework/presets/preset_fs.h"
#include "reverb/rev_factory_presets.h"

#include <algorithm>
#include <cmath>

namespace qelmar::reverb {
namespace {

// Half open: lo belongs to the range and hi does not, so two ranges that touch never both hold a
// point.
bool Inside(double v, double lo, double hi)
{
    return v >= lo && v < hi;
}

bool InCircle(double x, double y, double cx, double cy, double r)
{
    const double dx = x - cx;
    const double dy = y - cy;
    return dx * dx + dy * dy <= r * r;
}

}  // namespace

RevViewModel::RevViewModel()
{
    // Starts from the defaults, so the model can be painted before the first pull from the port.
    for (int id = 0; id < kRevParamCount; ++id)
        values[id] = kRevParams[id].defaultValue;
}

// The first match wins, so the order matters where shapes overlap. The point (698, 30) is inside
// the decay rate circle, 14 from its centre, but also in the settings rectangle, which is tested
// earlier and gets it.
RevHit RevHitTest(double x, double y)
{
    auto hit = [](int32_t kind, int32_t id, int32_t index = -1) { return RevHit{kind, id, index}; };
    if (Inside(x, 678, 704) && Inside(y, 9, 35))
        return hit(kRevHitSettings, -1);
    if (Inside(x, 1082, 1148) && Inside(y, 9, 35))
        return hit(kRevHitToggle, kRevBypass);
    if (Inside(x, 1034, 1068) && Inside(y, 34, 64))
        return hit(kRevHitFreeze, kRevFreeze);
    if (Inside(x, 846, 1022) && Inside(y, 36, 66))
        return hit(kRevHitAutoGate, kRevAutoGateOn);
    if (Inside(x, 1124, 1144) && Inside(y, 157, 175))
        return hit(kRevHitSwitch, kRevLockMix);
    if (Inside(y, 664, 690) && (Inside(x, 30, 158) || Inside(x, 164, 340)))
        return hit(kRevHitSwitch, kRevViewMode);
    if (Inside(x, 1080, 1146) && Inside(y, 210, 232))
        return hit(kRevHitSwitch, kRevRange30Db);
    if (Inside(x, 1016, 1148) && Inside(y, 664, 690))
        return hit(kRevHitSwitch, kRevMidiLearn);
    if (Inside(y, 40, 64)) {
        for (int32_t i = 0; i < 3; ++i) {
            // Segments are 90 wide and start 96 apart, leaving gaps of 6: x 300 falls in 272 to
            // 362 and gives index 1, while x 268 hits none.
            const double left = 176 + 96.0 * i;
            if (Inside(x, left, left + 90))
                return hit(kRevHitStyle, kRevStyle, i);
        }
    }
    if (InCircle(x, y, 590, 122, 78))
        return hit(kRevHitKnob, kRevSpace);
    if (InCircle(x, y, 698, 44, 22))
        return hit(kRevHitKnob, kRevDecayRate);
    // kX and kId run in parallel; a knob moved or added must change in both.
    static const double kX[8] = {70, 165, 260, 355, 800, 895, 990, 1085};
    static const int32_t kId[8] = {kRevPredelay,   kRevCharacter, kRevThickness, kRevDistance,
                                   kRevBrightness, kRevWidth,     kRevDucking,   kRevMix};
    for (int i = 0; i < 8; ++i) {
        if (InCircle(x, y, kX[i], 128, 40))
            return hit(kRevHitKnob, kId[i]);
    }
    return RevHit{};
}

int32_t RevMenuItemAt(double x, double y)
{
    if (!Inside(x, 682, 910))
        return -1;
    for (int32_t i = 0; i < kRevMenuItems; ++i) {
        // Bands are 28 high at a pitch of 30: y 80 lies in 73 to 101 and gives item 1, while y 71
        // is between bands and gives -1.
        const double top = 43 + 30.0 * i;
        if (Inside(y, top, top + 28))
            return i;
    }
    return -1;
}

const PresetListLayout& RevPresetLayout()
{
    static const PresetListLayout layout = MakePresetListLayout(470, 9, 200, 26);
    return layout;
}

int32_t RevPresetListIndexAt(const PresetMenuState& menu, double x, double y)
{
    return PresetListIndexAt(RevPresetLayout(), menu, x, y);
}

std::string RevUserDefaultPath()
{
    return PresetDirectory(kRevPluginId) + "/_user_default.txt";
}

void ReadRevUserDefault(std::FILE* file, std::vector<double>& values)
{
    if (!file || values.size() != static_cast<size_t>(kRevParamCount))
        return;
    int id = 0;
    double v = 0;
    while (std::fscanf(file, "%d %lf", &id, &v) == 2) {
        // fscanf reads "nan" and "inf" as valid numbers, hence the finite test. For a repeated id
        // the last line wins.
        if (!RevIsEditable(id) || !std::isfinite(v))
            continue;
        values[static_cast<size_t>(id)] = std::clamp(v, 0.0, 1.0);
    }
}

void WriteRevUserDefault(std::FILE* file, const std::vector<double>& values)
{
    if (!file || values.size() != static_cast<size_t>(kRevParamCount))
        return;
    for (int id = 0; id < kRevParamCount; ++id) {
        if (RevIsEditable(id))
            std::fprintf(file, "%d %.9f\n", id, values[static_cast<size_t>(id)]);
    }
}

bool RevStartingValues(std::vector<double>& values)
{
    values.assign(static_cast<size_t>(kRevParamCount), 0.0);
    // Defaults go in first because the file replaces only the ids it lists. The result is true
    // once the file opens, even if it holds no usable pair.
    RevDefaultNormalizedValues(values.data());
    std::FILE* f = presetfs::Open(RevUserDefaultPath(), "rb");
    if (!f)
        return false;
    ReadRevUserDefault(f, values);
    std::fclose(f);
    return true;
}

}  // namespace qelmar::reverb
