/*
 * A gtest fixture that gives each test a fresh directory, made by mkdtemp under
 * testing::TempDir(), and removes it recursively in TearDown. SetUp and TearDown both call
 * IniForgetCache(), so no cached ini state carries from one test to the next. The helpers build
 * paths inside the folder, write and read whole files as raw bytes, and report a file's inode.
 */
#pragma once
// A fresh folder per test, removed afterwards, and small whole-file helpers.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "settings/ini.h"

namespace tally {

class TempFolder : public testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = testing::TempDir() + "tally_XXXXXX";
        // mkdtemp replaces the XXXXXX in the buffer in place, so pattern then holds the real
        // directory name. On failure the fatal assertion ends SetUp before m_dir is set.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        IniForgetCache();
    }
    void TearDown() override {
        IniForgetCache();
        std::error_code ignored;
        // The error_code overload reports failures instead of throwing, so a folder that cannot be
        // removed does not fail the test.
        std::filesystem::remove_all(m_dir, ignored);
    }

    std::string Path(const std::string& name) const { return m_dir + "/" + name; }

    static void WriteRaw(const std::string& path, const std::string& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    static std::string ReadRaw(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static ino_t Inode(const std::string& path) {
        // info starts zeroed, so a path that cannot be stat'ed yields inode 0.
        struct stat info {};
        ::stat(path.c_str(), &info);
        return info.st_ino;
    }
    // Names in the folder, to show that no temporary file was left behind.
    size_t EntryCount() const {
        size_t count = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(m_dir))
            ++count;
        return count;
    }

    std::string m_dir;
};

}  // namespace tally
