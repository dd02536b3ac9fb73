/*
 * Converts between WAV files and planar float channels, going through a byte vector that holds the
 * whole file. ReadWav collects the format and data chunks, checks that it can decode the
 * combination and then deinterleaves sample by sample. WriteWav builds a 44-byte header and
 * interleaved 32-bit floats, a form that ReadWav accepts. The small helpers below read and write
 * the little-endian header fields for both.
 */
#include "tests/host/wav_file.h"

#include <cstdio>
#include <cstring>

namespace qelmar::test {
namespace {

uint32_t U32(const uint8_t* p)
{
    // The top byte is made unsigned before the shift, because a value of 128 or more shifted by 24
    // does not fit an int.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

uint16_t U16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

void Put32(std::vector<uint8_t>& v, uint32_t x)
{
    for (int i = 0; i < 4; ++i)
        v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

void Put16(std::vector<uint8_t>& v, uint16_t x)
{
    v.push_back(static_cast<uint8_t>(x));
    v.push_back(static_cast<uint8_t>(x >> 8));
}

}  // namespace

// On failure error is set and out stays untouched; it is filled after all checks have passed.
bool ReadWav(const std::string& path, WavData& out, std::string& error)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = "cannot open " + path;
        return false;
    }
    std::vector<uint8_t> bytes;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(f);
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) || std::memcmp(bytes.data() + 8, "WAVE", 4)) {
        error = "not a WAV file";
        return false;
    }
    uint16_t format = 0, channels = 0, bits = 0;
    uint32_t rate = 0;
    const uint8_t* data = nullptr;
    uint32_t dataSize = 0;
    // Starts behind the 12-byte RIFF header and walks chunk by chunk, so chunks may come in any
    // order and unknown ones are skipped.
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const uint32_t size = U32(&bytes[at + 4]);
        const uint8_t* body = &bytes[at + 8];
        // A chunk that claims more bytes than the file has ends the walk. If that was the data
        // chunk, data stays null and the file is refused below.
        if (at + 8 + size > bytes.size())
            break;
        if (!std::memcmp(&bytes[at], "fmt ", 4) && size >= 16) {
            format = U16(body);
            channels = U16(body + 2);
            rate = U32(body + 4);
            bits = U16(body + 14);
            // The extensible form keeps the real format code in the first two bytes of its
            // subformat field, at offset 24.
            if (format == 0xFFFE && size >= 26)
                format = U16(body + 24);
        } else if (!std::memcmp(&bytes[at], "data", 4)) {
            data = body;
            dataSize = size;
        }
        // Chunks are padded to an even length: one at 12 with 5 bytes of content is followed by
        // the next at 12 + 8 + 5 + 1 = 26.
        at += 8 + size + (size & 1);
    }
    // 1 is integer PCM and 3 is float. Passing this check also guarantees that frameBytes below is
    // not zero.
    if (!data || channels == 0 || rate == 0 ||
        !((format == 1 && (bits == 16 || bits == 24 || bits == 32)) || (format == 3 && bits == 32))) {
        error = "unsupported WAV format";
        return false;
    }
    const size_t frameBytes = static_cast<size_t>(channels) * bits / 8;
    // Stereo at 24 bits has 6 bytes per frame, so 100 data bytes give 16 frames and the last 4
    // bytes are dropped.
    const size_t frames = dataSize / frameBytes;
    out.sampleRate = rate;
    out.channels.assign(channels, std::vector<float>(frames));
    for (size_t i = 0; i < frames; ++i)
        for (uint16_t c = 0; c < channels; ++c) {
            const uint8_t* p = data + i * frameBytes + c * (bits / 8);
            float v = 0;
            if (format == 3) {
                std::memcpy(&v, p, 4);
            } else if (bits == 16) {
                v = static_cast<int16_t>(U16(p)) / 32768.0f;
            } else if (bits == 24) {
                // The three bytes go to the top of the word and are shifted back down, which
                // copies the sign bit. Bytes 00 00 80 become -8388608 and so -1.0.
                const int32_t s =
                    static_cast<int32_t>((p[0] << 8) | (p[1] << 16) | (static_cast<uint32_t>(p[2]) << 24)) >> 8;
                v = s / 8388608.0f;
            } else {
                v = static_cast<float>(static_cast<int32_t>(U32(p)) / 2147483648.0);
            }
            out.channels[c][i] = v;
        }
    return true;
}

bool WriteWav(const std::string& path, const WavData& d)
{
    const uint16_t channels = static_cast<uint16_t>(d.channels.size());
    // The first channel sets the length; every other channel needs at least as many samples.
    const size_t frames = channels ? d.channels[0].size() : 0;
    std::vector<uint8_t> v;
    const uint32_t dataSize = static_cast<uint32_t>(frames * channels * 4);
    v.insert(v.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own 8 bytes: 100 stereo frames are 800 data bytes, so 836 is
    // stored and the file has 844.
    Put32(v, 36 + dataSize);
    v.insert(v.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put32(v, 16);
    Put16(v, 3);
    Put16(v, channels);
    Put32(v, static_cast<uint32_t>(d.sampleRate));
    Put32(v, static_cast<uint32_t>(d.sampleRate) * channels * 4);
    Put16(v, static_cast<uint16_t>(channels * 4));
    Put16(v, 32);
    v.insert(v.end(), {'d', 'a', 't', 'a'});
    Put32(v, dataSize);
    for (size_t i = 0; i < frames; ++i)
        for (uint16_t c = 0; c < channels; ++c) {
            uint8_t b[4];
            std::memcpy(b, &d.channels[c][i], 4);
            v.insert(v.end(), b, b + 4);
        }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(v.data(), 1, v.size(), f) == v.size();
    // fclose comes first in the expression so that the file is closed even after a short write,
    // and a failed final flush is reported.
    return std::fclose(f) == 0 && ok;
}

}  // namespace qelmar::test
