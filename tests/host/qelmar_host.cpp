// qelmar_host: runs audio through a plug-in module offline.
//   qelmar_host bench MODULE.vst3 [seconds] [blocksize] [rate]   real-time factor on noise
#include "test_host.h"

#include "wide_args.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

using qelmar::test::Plugin;

int wmain(int argc, wchar_t** wargv)
{
    std::vector<std::string> args = qelmar::test::NarrowArgs(argc, wargv);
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
