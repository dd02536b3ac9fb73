// Test fixture: a fresh temporary folder as APPDATA for each test.
#pragma once

#include "framework/presets/preset_fs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace qelmar {

// APPDATA belongs to the whole process, so tests on this fixture must not run at the same time
// within one process. A derived class that overrides SetUp or TearDown has to call these.
class TempAppData : public ::testing::Test {
protected:
    // Subfolder of the temporary root used as APPDATA (may hold any characters, UTF-8).
    virtual std::string appDataLeaf() const { return "appdata"; }

    void SetUp() override
    {
        namespace fs = std::filesystem;
        // Saved before the change, so TearDown can put it back.
        savedAppData_ = presetfs::GetEnv("APPDATA");
        std::random_device rd;
        // The two random numbers keep parallel test processes out of each other's folders.
        root_ = fs::temp_directory_path() /
                fs::u8path("qelmar-presets-" + std::to_string(rd()) + "-" + std::to_string(rd()));
        appData_ = root_ / fs::u8path(appDataLeaf());
        fs::create_directories(appData_);
        presetfs::SetEnv("APPDATA", appData_.u8string());
    }

    void TearDown() override
    {
        presetfs::SetEnv("APPDATA", savedAppData_);
        std::error_code ec;
        // The error code overload does not throw on a failed removal, so a leftover folder does
        // not fail the test.
        std::filesystem::remove_all(root_, ec);
    }

    // Only builds the path; Put creates the folder.
    std::filesystem::path folder(const std::string& pluginId) const
    {
        return appData_ / "Qelmar" / "Presets" / std::filesystem::u8path(pluginId);
    }

    // Binary mode keeps line breaks as stored. A file that cannot be opened yields an empty
    // string.
    static std::string Slurp(const std::filesystem::path& p)
    {
        std::ifstream in(p, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    static void Put(const std::filesystem::path& p, const std::string& text)
    {
        std::filesystem::create_directories(p.parent_path());
        std::ofstream out(p, std::ios::binary);
        out << text;
    }

    std::filesystem::path root_;
    std::filesystem::path appData_;
    std::string savedAppData_;
};

}  // namespace qelmar
