// qelmar_host: runs audio through a plug-in module offline.
//   qelmar_host bench MODULE.vst3 [seconds] [blocksize] [rate] [options]   real-time factor on noise
//   qelmar_host render MODULE.vst3 IN.wav OUT.wav [blocksize]      a file through the plug-in (float WAV out)
#include "tests/host/test_host.h"

#include "public.sdk/source/vst/hosting/parameterchanges.h"
#include "public.sdk/source/vst/hosting/processdata.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"

#include "tests/host/wav_file.h"
#include "tests/host/wide_args.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using qelmar::test::Plugin;

namespace {

// Feeds audio through a plug-in in fixed-size blocks, either from a WAV file to a WAV file or from
// generated noise against the clock. wmain picks the mode from the first argument. Render goes
// through the Plugin wrapper block by block and collects the output, while Bench sets up the
// host's process data itself and calls the processor directly, so the timed loop does little
// besides processing. Bench queues parameter values for the next block, times whole passes and
// prints audio time divided by elapsed time. Exit codes are 0 for success, 1 for a failed
// operation and 2 for bad arguments.
int Render(const std::vector<std::string>& args)
{
    qelmar::test::WavData wav;
    std::string error;
    if (!qelmar::test::ReadWav(args[3], wav, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    // Text that is not a number gives 0, which the check below refuses before start is called.
    const int block = args.size() > 5 ? std::atoi(args[5].c_str()) : 512;
    auto plugin = Plugin::Load(args[2], error);
    if (!plugin || block <= 0 ||
        !plugin->start(wav.sampleRate, block, Steinberg::Vst::kSample32, Steinberg::Vst::kOffline)) {
        std::fprintf(stderr, "load failed: %s\n", error.c_str());
        return 1;
    }
    // A file without channels gives zero frames, so the loop is skipped and inChannels - 1 is not
    // evaluated at zero.
    const size_t frames = wav.channels.empty() ? 0 : wav.channels[0].size();
    const size_t inChannels = wav.channels.size();
    qelmar::test::WavData out;
    out.sampleRate = wav.sampleRate;
    out.channels.assign(static_cast<size_t>(plugin->channels(Steinberg::Vst::kOutput, 0)), {});
    std::vector<std::vector<std::vector<float>>> in(1, std::vector<std::vector<float>>(2));
    std::vector<std::vector<float>> result;
    for (size_t at = 0; at < frames; at += block) {
        // The last block may be short: 1300 frames at a block size of 512 run as 512, 512 and 276.
        const int n = static_cast<int>(std::min<size_t>(block, frames - at));
        for (size_t c = 0; c < 2; ++c) {
            // A mono file feeds its one channel to both inputs, as min(1, 0) is 0. Channels after
            // the second are not used.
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

const char* const kBenchUsage =
    "usage: qelmar_host bench MODULE.vst3 [seconds] [blocksize] [rate] [options]\n"
    "  --set NAME=PLAIN    parameter (id or title) at a plain value; repeatable\n"
    "  --repeat N          timed passes (best and median reported; default 5)\n"
    "  --warmup N          untimed passes before them (default 1)\n"
    "  --after-change      no re-activation after the values are set: every timed pass begins\n"
    "                      with a block that moves the --set parameters from their defaults\n"
    "  --json              one JSON object instead of the text line\n";

// The bench signal: independent uniform white noise on L and R, -12 dBFS RMS (-7.2 dBFS peak).
std::vector<float> BenchNoise(size_t n, uint32_t seed)
{
    std::vector<float> out(n);
    // Uniform noise between -peak and +peak has an RMS of peak / sqrt(3), so the wanted RMS of
    // 0.2512 is scaled up to a peak of about 0.4351.
    const double peak = std::pow(10.0, -12.0 / 20.0) * std::sqrt(3.0);
    // The fixed start value makes the signal repeatable, so runs can be compared; different seeds
    // give the two channels different sequences.
    uint64_t state = 0x9E3779B97F4A7C15ull ^ seed;
    for (float& v : out) {
        // A linear congruential step that relies on unsigned overflow wrapping modulo 2^64.
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // Keeps the upper 53 bits, as many as a double holds exactly, and divides by 2^53. A
        // result of 0.25 becomes -peak / 2 on the next line.
        const double u = static_cast<double>(state >> 11) / 9007199254740992.0;  // [0, 1)
        v = static_cast<float>(peak * (2.0 * u - 1.0));
    }
    return out;
}

// Returns the first parameter whose title or decimal id equals the name, so a title shared by
// several parameters picks the one with the lowest index. On false, the two outputs are left
// unchanged.
bool FindParam(Steinberg::Vst::IEditController* controller, const std::string& name, Steinberg::Vst::ParamID& id,
               double& defaultNormalized)
{
    const int32_t count = controller->getParameterCount();
    for (int32_t i = 0; i < count; ++i) {
        Steinberg::Vst::ParameterInfo info{};
        if (controller->getParameterInfo(i, info) != Steinberg::kResultOk)
            continue;
        std::string title;
        for (const Steinberg::char16* c = info.title; *c; ++c)
            title += static_cast<char>(*c < 128 ? *c : '?');
        if (title == name || std::to_string(info.id) == name) {
            id = info.id;
            defaultNormalized = info.defaultNormalizedValue;
            return true;
        }
    }
    return false;
}

// Runs in a fixed order: parse, load, resolve the values, start, prepare buffers, settle, warm up,
// time, measure the level, stop and print. Parameters are resolved before start, so a misspelled
// name ends the run before any audio is generated.
int Bench(const std::vector<std::string>& args)
{
    std::vector<std::string> positional;
    std::vector<std::string> sets;
    int repeat = 5, warmup = 1;
    bool afterChange = false, json = false;
    for (size_t i = 3; i < args.size(); ++i) {
        const std::string& a = args[i];
        // An option that needs a value but comes last fails this test and reaches the "--" branch
        // below, which prints the usage.
        if (a == "--set" && i + 1 < args.size())
            sets.push_back(args[++i]);
        else if (a == "--repeat" && i + 1 < args.size())
            repeat = std::max(1, std::atoi(args[++i].c_str()));
        else if (a == "--warmup" && i + 1 < args.size())
            warmup = std::max(0, std::atoi(args[++i].c_str()));
        else if (a == "--after-change")
            afterChange = true;
        else if (a == "--json")
            json = true;
        else if (a.rfind("--", 0) == 0) {
            std::fprintf(stderr, "%s", kBenchUsage);
            return 2;
        } else
            positional.push_back(a);
    }
    const double seconds = positional.size() > 0 ? std::atof(positional[0].c_str()) : 10.0;
    const int block = positional.size() > 1 ? std::atoi(positional[1].c_str()) : 512;
    const double rate = positional.size() > 2 ? std::atof(positional[2].c_str()) : 48000.0;
    // Written as negated comparisons so that NaN, which atof accepts as input, is refused too.
    if (!(seconds > 0.0) || block <= 0 || !(rate > 0.0)) {
        std::fprintf(stderr, "%s", kBenchUsage);
        return 2;
    }
    std::string error;
    auto plugin = Plugin::Load(args[2], error);
    if (!plugin) {
        std::fprintf(stderr, "load failed: %s\n", error.c_str());
        return 1;
    }

    // The case's values (normalized through the controller) and their defaults.
    std::vector<qelmar::test::ParamPoint> caseValues, defaults;
    for (const std::string& s : sets) {
        // The name ends at the first equals sign, so a title that contains one has to be given by
        // its id.
        const size_t eq = s.find('=');
        Steinberg::Vst::ParamID id = 0;
        double def = 0.0;
        if (eq == std::string::npos || !FindParam(plugin->controller(), s.substr(0, eq), id, def)) {
            std::fprintf(stderr, "unknown parameter in --set %s\n", s.c_str());
            return 2;
        }
        const double plain = std::atof(s.c_str() + eq + 1);
        const double norm = std::min(1.0, std::max(0.0, plugin->controller()->plainParamToNormalized(id, plain)));
        // This sets the controller's copy; the processor gets the same value later through
        // setPoints.
        plugin->controller()->setParamNormalized(id, norm);
        caseValues.push_back({id, 0, norm});
        defaults.push_back({id, 0, def});
    }

    if (!plugin->start(rate, block, Steinberg::Vst::kSample32, Steinberg::Vst::kRealtime)) {
        std::fprintf(stderr, "start failed\n");
        return 1;
    }

    // Rounded up to whole blocks: 10 s at 48000 Hz and 512 frames is 937.5, so 938 blocks or
    // 480256 frames are run.
    const long blocks = static_cast<long>(std::ceil(seconds * rate / block));
    const size_t frames = static_cast<size_t>(blocks) * static_cast<size_t>(block);
    const std::vector<float> sigL = BenchNoise(frames, 1), sigR = BenchNoise(frames, 2);

    // The host's structures are made once; the main inputs point straight into the signal.
    Steinberg::Vst::HostProcessData data;
    if (!data.prepare(*plugin->component(), block, Steinberg::Vst::kSample32)) {
        std::fprintf(stderr, "buffers failed\n");
        return 1;
    }
    // Side-chain buses and main channels after the second keep this silence for the whole run, as
    // runBlock replaces just the first two main channels.
    for (int32_t b = 0; b < data.numInputs; ++b)
        for (int32_t c = 0; c < data.inputs[b].numChannels; ++c)
            std::memset(data.inputs[b].channelBuffers32[c], 0, sizeof(float) * block);
    // runBlock overwrites these pointers, so they are saved here to be put back before data is
    // destroyed.
    std::vector<float*> mainIn;
    if (data.numInputs > 0)
        for (int32_t c = 0; c < data.inputs[0].numChannels; ++c)
            mainIn.push_back(data.inputs[0].channelBuffers32[c]);
    Steinberg::Vst::ParameterChanges in(64), out(256);
    Steinberg::Vst::ProcessContext ctx{};
    ctx.sampleRate = rate;
    ctx.tempo = 120.0;
    ctx.state = Steinberg::Vst::ProcessContext::kTempoValid;
    data.processContext = &ctx;
    data.inputParameterChanges = &in;
    data.outputParameterChanges = &out;
    data.numSamples = block;

    // Replaces whatever is queued, and the points take effect in the next runBlock call. Nothing
    // is sent to the plug-in here.
    auto setPoints = [&](const std::vector<qelmar::test::ParamPoint>& points) {
        in.clearQueue();
        for (const auto& pt : points) {
            Steinberg::int32 index = 0;
            if (Steinberg::Vst::IParamValueQueue* q = in.addParameterData(pt.id, index)) {
                Steinberg::int32 pi = 0;
                q->addPoint(pt.offset, pt.value, pi);
            }
        }
    };
    auto runBlock = [&](long b) {
        const size_t at = static_cast<size_t>(b) * static_cast<size_t>(block);
        if (data.numInputs > 0) {
            Steinberg::Vst::AudioBusBuffers& bus = data.inputs[0];
            // Moving the pointer avoids a copy inside the timed loop. The same signal serves every
            // pass, so input written over by the plug-in would change the later ones.
            if (bus.numChannels > 0)
                bus.channelBuffers32[0] = const_cast<float*>(sigL.data() + at);
            if (bus.numChannels > 1)
                bus.channelBuffers32[1] = const_cast<float*>(sigR.data() + at);
        }
        out.clearQueue();
        plugin->processor()->process(data);
        // Clearing after the call delivers the queued points to one block only; the remaining
        // blocks of a pass run without parameter changes.
        in.clearQueue();
    };
    auto pass = [&] {
        // A pass is timed as a whole, so the clock is read twice per pass and not around each
        // short block.
        const auto t0 = std::chrono::steady_clock::now();
        for (long b = 0; b < blocks; ++b)
            runBlock(b);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    };

    if (!afterChange) {
        // The values, then re-activation: the plug-in starts settled on them.
        setPoints(caseValues);
        runBlock(0);
        plugin->stop();
        if (!plugin->start(rate, block, Steinberg::Vst::kSample32, Steinberg::Vst::kRealtime)) {
            std::fprintf(stderr, "start failed\n");
            return 1;
        }
    }
    for (int w = 0; w < warmup; ++w)
        pass();
    std::vector<double> walls;
    for (int r = 0; r < repeat; ++r) {
        if (afterChange) {
            // The defaults are applied in an untimed block first, so each timed pass starts with a
            // real move. The case values queued next are used up by the first block inside pass,
            // which puts the cost of the change into the measurement.
            setPoints(defaults);
            runBlock(0);
            setPoints(caseValues);
        }
        walls.push_back(pass());
    }

    // One more pass, untimed, for the output level.
    double peak = 0.0, sum = 0.0;
    // Starts as zeros, so a plug-in without an output channel reports silence.
    std::vector<float> outL(frames);
    for (long b = 0; b < blocks; ++b) {
        runBlock(b);
        if (data.numOutputs > 0 && data.outputs[0].numChannels > 0)
            std::memcpy(outL.data() + static_cast<size_t>(b) * block, data.outputs[0].channelBuffers32[0],
                        sizeof(float) * block);
    }
    for (float v : outL) {
        peak = std::max(peak, static_cast<double>(std::fabs(v)));
        sum += static_cast<double>(v) * v;
    }
    plugin->stop();
    // The buffers the host data owns go back before it frees them.
    for (size_t c = 0; c < mainIn.size(); ++c)
        data.inputs[0].channelBuffers32[c] = mainIn[c];

    std::vector<double> sorted = walls;
    std::sort(sorted.begin(), sorted.end());
    // Taken from the frames actually processed, not from the requested seconds; 480256 frames at
    // 48000 Hz count as 10.005 s.
    const double audio = static_cast<double>(frames) / rate;
    // There is at least one pass, so front is valid. With an even number of passes the median is
    // the upper of the two middle values: of four, the third fastest.
    const double best = sorted.front(), median = sorted[sorted.size() / 2];
    // The small addend keeps log10 away from zero; full silence prints as -600 dB peak and -300 dB
    // RMS.
    const double peakDb = 20.0 * std::log10(peak + 1e-30);
    const double rmsDb = 10.0 * std::log10(sum / std::max<size_t>(frames, 1) + 1e-30);
    if (json) {
        // Dividing audio time by elapsed time makes larger factors faster: 10.005 s processed in
        // 0.1 s gives 100.05, or about 106.6 microseconds for each of the 938 blocks.
        std::printf("{\"module\": \"%s\", \"sr\": %.0f, \"block\": %d, \"audio_seconds\": %.3f, \"repeat\": %d, "
                    "\"warmup\": %d, \"after_change\": %s, \"rtf_best\": %.3f, \"rtf_median\": %.3f, "
                    "\"us_per_block_best\": %.3f, \"out_left_peak_dbfs\": %.2f, \"out_left_rms_dbfs\": %.2f}\n",
                    args[2].c_str(), rate, block, audio, repeat, warmup, afterChange ? "true" : "false", audio / best,
                    audio / median, best / blocks * 1e6, peakDb, rmsDb);
    } else {
        std::printf("%s: %.1f s of audio, best of %d passes in %.3f s: %.1fx real time (median %.1fx), "
                    "%.2f us per block%s\n",
                    args[2].c_str(), audio, repeat, best, audio / best, audio / median, best / blocks * 1e6,
                    afterChange ? ", each pass right after a parameter change" : "");
    }
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** wargv)
{
    std::vector<std::string> args = qelmar::test::NarrowArgs(argc, wargv);
    // Render needs the module and both file names, which makes five arguments with the program and
    // the mode. With fewer, the next check prints the usage.
    if (args.size() >= 5 && args[1] == "render")
        return Render(args);
    if (args.size() < 3 || args[1] != "bench") {
        std::fprintf(stderr, "%s", kBenchUsage);
        return 2;
    }
    return Bench(args);
}
