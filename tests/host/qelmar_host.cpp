// qelmar_host: runs audio through a plug-in module offline.
//   qelmar_host bench MODULE.vst3 [seconds] [blocksize] [rate]   real-time factor on noise
//   qelmar_host render MODULE.vst3 IN.wav OUT.wav [blocksize]      a file through the plug-in (float WAV out)
#include "test_host.h"

#include "wav_file.h"
#include "wide_args.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

using qelmar::test::Plugin;

namespace {

int Render(const std::vector<std::string>& args)
{
    qelmar::test::WavData wav;
    std::string error;
    if (!qelmar::test::ReadWav(args[3], wav, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const int block = args.size() > 5 ? std::atoi(args[5].c_str()) : 512;
    auto plugin = Plugin::Load(args[2], error);
    if (!plugin || block <= 0 || !plugin->start(wav.sampleRate, block, Steinberg::Vst::kSample32, Steinberg::Vst::kOffline)) {
        std::fprintf(stderr, "load failed: %s\n", error.c_str());
        return 1;
    }
    const size_t frames = wav.channels.empty() ? 0 : wav.channels[0].size();
    const size_t inChannels = wav.channels.size();
    qelmar::test::WavData out;
    out.sampleRate = wav.sampleRate;
    out.channels.assign(static_cast<size_t>(plugin->channels(Steinberg::Vst::kOutput, 0)), {});
    std::vector<std::vector<std::vector<float>>> in(1, std::vector<std::vector<float>>(2));
    std::vector<std::vector<float>> result;
    for (size_t at = 0; at < frames; at += block) {
        const int n = static_cast<int>(std::min<size_t>(block, frames - at));
        for (size_t c = 0; c < 2; ++c) {
            const auto& src = wav.channels[std::min(c, inChannels - 1)];
            in[0][c].assign(src.begin() + at, src.begin() + at + n);
        }
        plugin->process32(in, result, n);
        for (size_t c = 0; c < out.channels.size() && c < result.size(); ++c)
            out.channels[c].insert(out.channels[c].end(), result[c].begin(), result[c].end());
    }
    if (!qelmar::test::WriteWav(args[4], out)) {
        std::fprintf(stderr, "cannot write %s\n", args[4].c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** wargv)
{
    std::vector<std::string> args = qelmar::test::NarrowArgs(argc, wargv);
    if (args.size() >= 5 && args[1] == "render")
        return Render(args);
    if (args.size() < 3 || args[1] != "bench") {
        std::fprintf(stderr, "usage: qelmar_host bench MODULE.vst3 [seconds] [blocksize] [rate]\n");
        return 2;
    }
    const double seconds = args.size() > 3 ? std::atof(args[3].c_str()) : 20.0;
    const int block = args.size() > 4 ? std::atoi(args[4].c_str()) : 512;
    const double rate = args.size() > 5 ? std::atof(args[5].c_str()) : 48000.0;
    std::string error;
    auto plugin = Plugin::Load(args[2], error);
    if (!plugin) {
        std::fprintf(stderr, "load failed: %s\n", error.c_str());
        return 1;
    }
    if (!plugin->start(rate, block, Steinberg::Vst::kSample32, Steinberg::Vst::kOffline)) {
        std::fprintf(stderr, "start failed\n");
        return 1;
    }
    std::mt19937 rng(1);
    std::normal_distribution<float> noise(0.0f, 0.25f);
    std::vector<std::vector<std::vector<float>>> in(1, std::vector<std::vector<float>>(2, std::vector<float>(block)));
    for (auto& ch : in[0])
        for (float& v : ch)
            v = noise(rng);
    std::vector<std::vector<float>> out;
    const long blocks = static_cast<long>(seconds * rate / block);
    auto t0 = std::chrono::steady_clock::now();
    for (long b = 0; b < blocks; ++b)
        plugin->process32(in, out, block);
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%s: %.1f s of audio in %.3f s: %.1fx real time\n", args[2].c_str(), blocks * block / rate, wall,
                blocks * block / rate / wall);
    return 0;
}
