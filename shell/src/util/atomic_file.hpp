#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tarvine {

enum class FileMode { OwnerOnly, Shared };

// Writes `bytes` to `path` so that a reader or a crash sees either the old file or the whole new
// one: a temporary file in the same directory, flushed to disk, then renamed over the target. A
// symbolic link at the target is replaced, never followed. OwnerOnly creates the file 0600,
// Shared 0644. Returns an empty string on success, else the error's description.
std::string write_file_atomically(const std::filesystem::path& path, std::string_view bytes,
                                  FileMode mode);

}  // namespace tarvine
