#pragma once

#include <filesystem>
#include <string_view>

#include "tarvine/util/result.hpp"

namespace tarvine {

// Where a downloaded package waits between its download and its installation: a fresh
// directory that only this user may enter (made by mkdtemp under `parent`, usually the shared
// temporary directory), holding one file created there exclusively. No name another user could
// have prepared is ever opened, so nobody can point the download at another file or swap the
// package between its verification and its installation. The directory and the file go when
// the object does.
class PrivateDownload {
  public:
    static Result<PrivateDownload> create(const std::filesystem::path& parent,
                                          std::string_view file_name);
    ~PrivateDownload();
    PrivateDownload(PrivateDownload&& other) noexcept;
    PrivateDownload& operator=(PrivateDownload&&) = delete;
    PrivateDownload(const PrivateDownload&) = delete;
    PrivateDownload& operator=(const PrivateDownload&) = delete;

    // Open for reading and writing, positioned at its end after a download.
    int descriptor() const { return m_fd; }
    const std::filesystem::path& path() const { return m_path; }

  private:
    PrivateDownload(std::filesystem::path directory, std::filesystem::path path, int fd)
        : m_directory(std::move(directory)), m_path(std::move(path)), m_fd(fd) {}

    std::filesystem::path m_directory;
    std::filesystem::path m_path;
    int m_fd = -1;
};

}  // namespace tarvine
