// The maker's logo, decoded and fitted once per module.
#pragma once

#include "vstgui/lib/cbitmap.h"

#include <cstdint>

namespace qelmar {

constexpr double kLogoWidth = 586;
constexpr double kLogoHeight = 461;

struct LogoState {
    bool tried = false;
    VSTGUI::SharedPointer<VSTGUI::CBitmap> bitmap;
    int32_t width = 0;
    int32_t height = 0;
};

// The embedded PNG (586 x 461 RGBA).
const uint8_t* EmbeddedLogo();
uint32_t EmbeddedLogoSize();

// Decodes and fits the image into the slot on the first call in the module; later calls do nothing.
void LoadLogo(const void* bytes, uint32_t length, double slotW, double slotH, double imageW, double imageH);

const LogoState& ModuleLogo();

// Drops the fitted bitmap (before VSTGUI shuts down); the module's first result stays final.
void ReleaseLogo();

// Tests only: forget the first attempt so the next call decodes again.
void ResetLogoForTesting();

}  // namespace qelmar
