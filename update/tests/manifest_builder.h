// Builds manifest texts for tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qelmar::test {

inline std::string EncodeBase64(const std::vector<uint8_t>& data)
{
    static const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < data.size(); i += 3) {
        uint32_t v = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
        out += a[v >> 18];
        out += a[(v >> 12) & 63];
        out += a[(v >> 6) & 63];
        out += a[v & 63];
    }
    if (i + 1 == data.size()) {
        uint32_t v = data[i] << 16;
        out += a[v >> 18];
        out += a[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == data.size()) {
        uint32_t v = (data[i] << 16) | (data[i + 1] << 8);
        out += a[v >> 18];
        out += a[(v >> 12) & 63];
        out += a[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

inline std::vector<uint8_t> Bytes(const std::string& s)
{
    return {s.begin(), s.end()};
}

inline std::string Hex64(char c)
{
    return std::string(64, c);
}

// One "plugins" entry; an empty field value leaves the key out.
struct EntryFields {
    std::string id = "qelmar-eq";
    std::string name = "Qelmar EQ";
    std::string version = "1.1.3";
    std::string file = "https://downloads.invalid/qelmar-eq.zip";
    std::string sha256 = Hex64('a');
    std::string entry = "Qelmar EQ.vst3";
    std::string filesPath = "Qelmar EQ.vst3";
    std::string filesSha = Hex64('b');
};

inline std::string Field(const char* key, const std::string& value)
{
    return value.empty() ? std::string() : "\"" + std::string(key) + "\": \"" + value + "\", ";
}

inline std::string EntryJson(const EntryFields& e)
{
    return "{" + Field("id", e.id) + Field("name", e.name) + Field("version", e.version) + Field("file", e.file) +
           Field("sha256", e.sha256) + Field("entry", e.entry) + "\"files\": [{" + Field("path", e.filesPath) +
           Field("sha256", e.filesSha) + "\"size\": \"1\"}]}";
}

inline std::string PayloadJson(const std::vector<std::string>& entries)
{
    std::string p = "{\"plugins\": [";
    for (size_t i = 0; i < entries.size(); ++i)
        p += (i ? ", " : "") + entries[i];
    return p + "]}";
}

inline std::string ManifestJson(const std::string& schema, const std::string& alg, const std::string& payload64,
                                const std::string& sig64)
{
    return "{\n  \"schema\": " + schema + ",\n  \"alg\": \"" + alg + "\",\n  \"payload\": \"" + payload64 +
           "\",\n  \"sig\": \"" + sig64 + "\"\n}";
}

}  // namespace qelmar::test
