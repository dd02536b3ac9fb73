// Minimal WAV reading (PCM 16/24/32-bit, float 32-bit) and writing (float 32-bit), planar channels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qelmar::test {

struct WavData {
    double sampleRate = 48000.0;
    std::vector<std::vector<float>> channels;
};

bool ReadWav(const std::string& path, WavData& out, std::string& error);
bool WriteWav(const std::string& path, const WavData& data);

}  // namespace qelmar::test
