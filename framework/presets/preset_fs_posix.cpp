/*
 * Hands UTF-8 paths unchanged to the POSIX and C library calls, so names travel byte for byte
 * between the callers and the disk. Failures come back as false, a null FILE or an empty list,
 * with no error code passed on. Deleting and listing both ask stat for the type first, so they act
 * on regular files only.
 */
#include "framework/presets/preset_fs.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdlib>

namespace qelmar {
namespace presetfs {

char Separator()
{
    return '/';
}

bool IsSeparator(char c)
{
    return c == '/';
}

std::string GetEnv(const char* name)
{
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

void SetEnv(const char* name, const std::string& value)
{
    if (value.empty())
        unsetenv(name);
    else
        setenv(name, value.c_str(), 1);
}

bool MakeDir(const std::string& path)
{
    return mkdir(path.c_str(), 0777) == 0;
}

std::FILE* Open(const std::string& path, const char* mode)
{
    return std::fopen(path.c_str(), mode);
}

bool Exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

bool Remove(const std::string& path)
{
    struct stat st;
    // std::remove would also delete an empty folder, hence the type check. stat follows links, so
    // a link to a regular file passes and the link itself is removed.
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    return std::remove(path.c_str()) == 0;
}

std::vector<std::string> ListFiles(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return names;
    while (dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat st;
        // d_name is only the last part of the path, so the folder goes in front of it.
        if (stat((folder + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode))
            names.push_back(name);
    }
    closedir(dir);
    return names;
}

}  // namespace presetfs
}  // namespace qelmar
