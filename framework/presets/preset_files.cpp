/*
 * Saves, lists and reads user presets as small JSON files in one folder per plug-in. Writing
 * cleans the name, derives an ASCII file name, looks for a path that is free or already holds the
 * same preset name, and then writes the whole text. Reading loads a file into memory and runs
 * PresetScanner over it, which fills the caller's values and marks each wanted key in a state
 * array. The scanner reports no syntax errors: damage shows only as keys or a name left without a
 * usable value. Listing and the path search both open existing files through ReadPresetName.
 */
#include "framework/presets/preset_files.h"

#include "framework/text/arabic_text.h"
#include "framework/number_text.h"
#include "framework/presets/preset_fs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace qelmar {
namespace {

constexpr int kMaxSuffix = 999;

bool ReadWholeFile(const std::string& path, std::string& text)
{
    std::FILE* f = presetfs::Open(path, "rb");
    if (!f)
        return false;
    text.clear();
    char block[4096];
    bool ok = true;
    for (;;) {
        size_t n = std::fread(block, 1, sizeof block, f);
        text.append(block, n);
        // Checked after each block, so a file of exactly 1048576 bytes still passes and the text
        // grows past the limit by at most one block.
        if (text.size() > kMaxPresetFileBytes) {
            ok = false;
            break;
        }
        // A short block means end of file or an error, and only ferror tells them apart. A file
        // whose size is a multiple of 4096 ends with an extra read of zero bytes.
        if (n < sizeof block) {
            ok = !std::ferror(f);
            break;
        }
    }
    std::fclose(f);
    return ok;
}

void AppendJsonString(std::string& out, const std::string& s)
{
    out += '"';
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Status of one key while a file is read.
enum class KeyState : uint8_t { Missing, Found, Bad };

// A small tolerant scanner for the preset JSON: top-level object, its "name" string,
// its "params" object of numbers; other members are skipped whatever they hold.
class PresetScanner {
public:
    // Keeps pointers into text and into the caller's arrays, so all of them must outlive the
    // scanner. values and states need count entries; with count 0 they are not touched and may be
    // null.
    PresetScanner(const std::string& text, const char* const* keys, int32_t count, double* values, KeyState* states)
        : p_(text.c_str()), end_(text.c_str() + text.size()), keys_(keys), count_(count), values_(values),
          states_(states)
    {}

    void run()
    {
        // Notepad's "UTF-8 with BOM"
        if (end_ - p_ >= 3 && std::memcmp(p_, "\xEF\xBB\xBF", 3) == 0)
            p_ += 3;
        skipSpace();
        if (p_ >= end_ || *p_ != '{')
            return;
        ++p_;
        bool paramsSeen = false;
        for (;;) {
            skipSpace();
            if (p_ >= end_ || *p_ == '}')
                return;
            // Commas are skipped wherever a member may start, so doubled or trailing ones do not
            // stop the scan.
            if (*p_ == ',') {
                ++p_;
                continue;
            }
            std::string member;
            if (*p_ != '"' || !readString(&member))
                return;
            skipSpace();
            if (p_ >= end_ || *p_ != ':')
                return;
            ++p_;
            skipSpace();
            if (p_ >= end_)
                return;
            // The first string "name" and the first object "params" count. Later ones, and ones of
            // another type, fall through to skipValue, so they cannot overwrite what was read.
            if (member == "name" && !nameFound && *p_ == '"') {
                if (!readString(&name))
                    return;
                nameFound = true;
            } else if (member == "params" && !paramsSeen && *p_ == '{') {
                paramsSeen = true;
                if (!readParams())
                    return;
            } else if (!skipValue()) {
                return;
            }
        }
    }

    std::string name;
    bool nameFound = false;

private:
    void skipSpace()
    {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r'))
            ++p_;
    }

    // At an opening quotation mark; decodes the escapes of JSON. False when unterminated.
    bool readString(std::string* out)
    {
        // A null out still walks the string with all its escapes, which lets skipValue step over
        // quotation marks and braces inside it.
        ++p_;
        uint32_t pendingHigh = 0;
        while (p_ < end_) {
            char c = *p_++;
            if (c == '"') {
                if (out && pendingHigh)
                    AppendUtf8(*out, 0xFFFD);
                return true;
            }
            if (c != '\\') {
                if (out) {
                    if (pendingHigh) {
                        AppendUtf8(*out, 0xFFFD);
                        pendingHigh = 0;
                    }
                    *out += c;
                }
                continue;
            }
            if (p_ >= end_)
                return false;
            char e = *p_++;
            uint32_t cp = 0;
            switch (e) {
            case 'b':
                cp = '\b';
                break;
            case 'f':
                cp = '\f';
                break;
            case 'n':
                cp = '\n';
                break;
            case 'r':
                cp = '\r';
                break;
            case 't':
                cp = '\t';
                break;
            case 'u': {
                if (end_ - p_ < 4)
                    return false;
                for (int k = 0; k < 4; ++k) {
                    int d = HexDigit(p_[k]);
                    if (d < 0)
                        return false;
                    cp = (cp << 4) | static_cast<uint32_t>(d);
                }
                p_ += 4;
                break;
            }
            default:
                cp = static_cast<unsigned char>(e);
                break;
            }
            if (!out)
                continue;
            // A high surrogate is held back until the next character shows whether its partner
            // follows. With D83D then DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A half
            // without its partner becomes U+FFFD.
            if (cp >= 0xD800 && cp <= 0xDBFF) {
                if (pendingHigh)
                    AppendUtf8(*out, 0xFFFD);
                pendingHigh = cp;
                continue;
            }
            if (cp >= 0xDC00 && cp <= 0xDFFF) {
                cp = pendingHigh ? 0x10000 + ((pendingHigh - 0xD800) << 10) + (cp - 0xDC00) : 0xFFFD;
                pendingHigh = 0;
            } else if (pendingHigh) {
                AppendUtf8(*out, 0xFFFD);
                pendingHigh = 0;
            }
            if (cp != 0)
                AppendUtf8(*out, cp);
        }
        return false;
    }

    // Skips one value of any kind; false at a structure that does not end.
    bool skipValue()
    {
        if (*p_ == '"')
            return readString(nullptr);
        if (*p_ == '{' || *p_ == '[') {
            // Both bracket kinds share one depth count and are not matched against each other:
            // [1,{"a":2}] goes 1, 2, 1, 0. Strings are stepped over whole so that a brace inside
            // one is not counted.
            long depth = 0;
            while (p_ < end_) {
                char c = *p_;
                if (c == '"') {
                    if (!readString(nullptr))
                        return false;
                    continue;
                }
                ++p_;
                if (c == '{' || c == '[') {
                    ++depth;
                } else if (c == '}' || c == ']') {
                    if (--depth == 0)
                        return true;
                }
            }
            return false;
        }
        // A scalar, or junk: up to the next delimiter.
        while (p_ < end_ && *p_ != ',' && *p_ != '}' && *p_ != ']' && *p_ != '\n')
            ++p_;
        return true;
    }

    int32_t keyIndex(const std::string& key) const
    {
        for (int32_t i = 0; i < count_; ++i) {
            if (keys_[i] && key == keys_[i])
                return i;
        }
        return -1;
    }

    bool readParams()
    {
        ++p_;
        for (;;) {
            skipSpace();
            if (p_ >= end_)
                return false;
            if (*p_ == '}') {
                ++p_;
                return true;
            }
            if (*p_ == ',') {
                ++p_;
                continue;
            }
            std::string key;
            if (*p_ != '"' || !readString(&key))
                return false;
            skipSpace();
            if (p_ >= end_ || *p_ != ':')
                return false;
            ++p_;
            skipSpace();
            if (p_ >= end_)
                return false;
            // The value is skipped the same way whether or not its key is wanted, so every
            // reader of a file takes the same path through it.
            const char* value = p_;
            if (!skipValue())
                return false;
            const int32_t k = keyIndex(key);
            // The first occurrence of a wanted key decides, even when its value was bad; repeats
            // are ignored.
            if (k < 0 || states_[k] != KeyState::Missing)
                continue;
            double v = 0.0;
            const char* after = nullptr;
            // The number must end inside the span skipValue passed, so a parse cannot take in text
            // from the next member. An infinite or NaN result marks the key Bad and leaves
            // values_[k] as it was.
            if (*value != '"' && *value != '{' && *value != '[' && ParseDouble(value, v, &after) && std::isfinite(v) &&
                after <= p_) {
                values_[k] = v;
                states_[k] = KeyState::Found;
            } else {
                states_[k] = KeyState::Bad;
            }
        }
    }

    const char* p_;
    const char* end_;
    const char* const* keys_;
    int32_t count_;
    double* values_;
    KeyState* states_;
};

bool IsDeviceName(const std::string& stem)
{
    // Windows treats these names as devices in either case and even with an extension, so con.json
    // would not be an ordinary file. COM1 to COM9 match, COM10 does not.
    std::string upper;
    for (char c : stem)
        upper += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    static const char* const kNames[] = {"CON", "PRN", "AUX", "NUL"};
    for (const char* n : kNames) {
        if (upper == n)
            return true;
    }
    return upper.size() == 4 && (upper.compare(0, 3, "COM") == 0 || upper.compare(0, 3, "LPT") == 0) &&
           upper[3] >= '1' && upper[3] <= '9';
}

std::string FileStem(const std::string& name)
{
    std::string stem;
    for (unsigned char c : name) {
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '-') {
            stem += static_cast<char>(c);
        } else if (c >= 0x80) {
            // Each byte gives three characters plus the terminator, exactly the four bytes of buf:
            // 0xD9 becomes _D9. Different names can still share a stem, as "A B" and "A/B" both
            // give A_B; WritePresetJson separates those by suffix.
            char buf[4];
            std::snprintf(buf, sizeof buf, "_%02X", c);
            stem += buf;
        } else {
            stem += '_';
        }
    }
    if (stem.empty())
        stem = "preset";
    if (IsDeviceName(stem))
        stem += '_';
    return stem;
}

bool EndsWithJson(const std::string& file)
{
    if (file.size() < 5)
        return false;
    static const char kSuffix[] = ".json";
    for (size_t i = 0; i < 5; ++i) {
        char c = file[file.size() - 5 + i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != kSuffix[i])
            return false;
    }
    return true;
}

std::string BuildPresetText(const std::string& pluginId, const std::string& name, const char* const* keys,
                            const double* values, int32_t count)
{
    std::string text = "{\n  \"plugin\": ";
    AppendJsonString(text, pluginId);
    text += ",\n  \"version\": 1,\n  \"name\": ";
    AppendJsonString(text, name);
    text += ",\n  \"params\": {\n";
    for (int32_t i = 0; i < count; ++i) {
        double v = values[i];
        // Tiny remainders and negative zero are written as plain zero.
        if (std::fabs(v) < 1e-9)
            v = 0.0;
        char number[64];
        FormatGeneral(number, sizeof number, v, 6);
        text += "    ";
        AppendJsonString(text, keys[i]);
        text += ": ";
        text += number;
        if (i + 1 < count)
            text += ',';
        text += '\n';
    }
    text += "  }\n}\n";
    return text;
}

}  // namespace

std::string PresetDirectory(const std::string& pluginId)
{
    std::string base = presetfs::GetEnv("APPDATA");
    // The fallback keeps base non-empty, which path.back() below needs.
    if (base.empty())
        base = ".";
    const char sep = presetfs::Separator();
    std::string path = base;
    if (!presetfs::IsSeparator(path.back()))
        path += sep;
    path += "Qelmar";
    path += sep;
    path += "Presets";
    path += sep;
    path += pluginId;
    MakePresetDirectories(path);
    return path;
}

void MakePresetDirectories(const std::string& path)
{
    for (size_t i = 0; i < path.size(); ++i) {
        // Each prefix ending at a separator is created before the longer one: "a/b" gives "a/" and
        // then "a/b". A one-character prefix, such as a lone root "/", is skipped.
        if ((presetfs::IsSeparator(path[i]) || i + 1 == path.size()) && i + 1 > 1)
            presetfs::MakeDir(path.substr(0, i + 1));
    }
}

std::vector<PresetFile> ListUserPresets(const std::string& pluginId)
{
    const std::string folder = PresetDirectory(pluginId);
    std::vector<std::string> files = presetfs::ListFiles(folder);
    std::sort(files.begin(), files.end());
    std::vector<PresetFile> out;
    for (const std::string& file : files) {
        if (!EndsWithJson(file))
            continue;
        PresetFile entry;
        entry.path = folder + presetfs::Separator() + file;
        std::string name;
        // A file that cannot be read or has no name is still listed, under its file name. One
        // called just ".json" keeps that whole, so the entry's name is not empty.
        if (ReadPresetName(entry.path, name) && !name.empty())
            entry.name = name;
        else
            entry.name = file.size() < 6 ? file : file.substr(0, file.size() - 5);
        out.push_back(entry);
    }
    return out;
}

std::string PresetFileName(const std::string& name)
{
    return FileStem(name) + ".json";
}

std::string CleanPresetName(const std::string& name)
{
    std::string clean;
    clean.reserve(name.size());
    for (unsigned char c : name) {
        if (c >= 0x20 && c != 0x7F)
            clean += static_cast<char>(c);
    }
    return clean;
}

bool WritePresetJson(const std::string& pluginId, const std::string& typedName, const char* const* keys,
                     const double* values, int32_t count, std::string* writtenPath)
{
    const std::string name = CleanPresetName(typedName);
    if (count < 0 || (count > 0 && (!keys || !values)))
        return false;
    // Checked before anything touches the disk, since NaN and infinity have no JSON form.
    for (int32_t i = 0; i < count; ++i) {
        if (!keys[i] || !std::isfinite(values[i]))
            return false;
    }
    const std::string folder = PresetDirectory(pluginId);
    const std::string stem = FileStem(name);
    std::string path;
    // With the stem Vocal the tries are Vocal.json, Vocal_2.json and so on up to Vocal_999.json. A
    // file holding this same name is reused, so saving again overwrites it; one whose name cannot
    // be read counts as taken.
    for (int n = 1; n <= kMaxSuffix && path.empty(); ++n) {
        std::string candidate = folder + presetfs::Separator() + stem;
        if (n > 1)
            candidate += "_" + std::to_string(n);
        candidate += ".json";
        std::string existing;
        if (!presetfs::Exists(candidate) || (ReadPresetName(candidate, existing) && existing == name))
            path = candidate;
    }
    if (path.empty())
        return false;

    const std::string text = BuildPresetText(pluginId, name, keys, values, count);
    std::FILE* f = presetfs::Open(path, "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // fclose stands first in the expression so that the file is closed even after a short write,
    // and its result counts because buffered data may fail only at this flush.
    ok = (std::fclose(f) == 0) && ok;
    if (!ok) {
        presetfs::Remove(path);
        return false;
    }
    if (writtenPath)
        *writtenPath = path;
    return true;
}

bool ReadPresetJson(const std::string& path, const char* const* keys, int32_t count, std::string& name, double* values)
{
    if (count < 0 || (count > 0 && (!keys || !values)))
        return false;
    std::string text;
    if (!ReadWholeFile(path, text))
        return false;
    std::vector<KeyState> states(static_cast<size_t>(count), KeyState::Missing);
    PresetScanner scanner(text, keys, count, values, states.data());
    scanner.run();
    // The name is passed on even when the result is false, so a caller can find it changed after a
    // failed read.
    if (scanner.nameFound)
        name = scanner.name;
    // One Missing or Bad key is enough for false, and a null entry in keys never matches, so it
    // gives false too. With count 0, a readable file gives true whatever it holds.
    return std::all_of(states.begin(), states.end(), [](KeyState s) { return s == KeyState::Found; });
}

bool ReadPresetName(const std::string& path, std::string& name)
{
    std::string text;
    if (!ReadWholeFile(path, text))
        return false;
    // With no keys, "params" is still walked, but keyIndex returns -1 each time, so the null
    // arrays are never used.
    PresetScanner scanner(text, nullptr, 0, nullptr, nullptr);
    scanner.run();
    if (!scanner.nameFound)
        return false;
    name = scanner.name;
    return true;
}

}  // namespace qelmar
