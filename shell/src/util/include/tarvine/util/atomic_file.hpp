#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tarvine {

// OwnerOnly: 0600. Shared: exactly 0644. FollowUmask: 0666 less the process umask, as any file
// the user makes (downloads).
enum class FileMode { OwnerOnly, Shared, FollowUmask };

// Writes `bytes` to `path` so that a reader or a crash sees either the old file or the whole new
// one: a temporary file in the same directory, flushed to disk, then renamed over the target. A
// symbolic link at the target is replaced, never followed, and the temporary name is kept within
// the file system's name limit, so any name that fits there can be written. Returns an empty string
// on success, else the error's description.
std::string write_file_atomically(const std::filesystem::path& path, std::string_view bytes,
                                  FileMode mode);

}  // namespace tarvine
