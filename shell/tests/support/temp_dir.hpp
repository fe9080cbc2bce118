/*
 * Gives tests a scratch directory that goes away with its owner, plus small helpers to read, write
 * and list files. TempDir creates a unique directory under GoogleTest's temporary directory and
 * removes it recursively when destroyed.
 */
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

namespace tarvine::test {

// A fresh directory under the test temporary directory, removed with everything in it.
class TempDir {
  public:
    TempDir() {
        std::string pattern =
            (std::filesystem::path(testing::TempDir()) / "bridge-XXXXXX").string();
        // mkdtemp rewrites the XXXXXX in place, hence the writable buffer; on failure the test is
        // marked failed but keeps running.
        if (::mkdtemp(pattern.data()) == nullptr) {
            ADD_FAILURE() << "mkdtemp failed for " << pattern;
        }
        m_path = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing out of a destructor.
        std::filesystem::remove_all(m_path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }

  private:
    std::filesystem::path m_path;
};

inline std::optional<std::string> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives nullopt, which sets it apart from an empty file.
    if (!in) {
        return std::nullopt;
    }
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The names in a directory, sorted.
inline std::vector<std::string> list_dir(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    // directory_iterator has no set order, so sorting makes results comparable between runs.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace tarvine::test
