// File access for the preset folder. Paths and names are UTF-8 everywhere;
// the Windows unit converts them to UTF-16 at each system call.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace qelmar {
namespace presetfs {

// Separator used when paths are joined ('\\' on Windows, '/' elsewhere).
char Separator();
bool IsSeparator(char c);

// Value of an environment variable as UTF-8; empty when unset.
std::string GetEnv(const char* name);
// Sets (or, with an empty value, clears) an environment variable.
void SetEnv(const char* name, const std::string& value);

// Creates one folder level; the result is ignored by callers (it exists, or a later open fails).
bool MakeDir(const std::string& path);
std::FILE* Open(const std::string& path, const char* mode);
bool Exists(const std::string& path);
bool Remove(const std::string& path);

// Names of the regular files in a folder (no folders), in no particular order;
// empty when the folder cannot be read.
std::vector<std::string> ListFiles(const std::string& folder);

#ifdef _WIN32
// The path as every call above hands it to the system: absolute and in the extended-length
// form ("\\?\C:\...", "\\?\UNC\server\..."), so paths past MAX_PATH open as well.
std::wstring SystemPath(const std::string& path);
#endif

}  // namespace presetfs
}  // namespace qelmar
