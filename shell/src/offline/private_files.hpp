#pragma once

#include <filesystem>

#include "tarvine/util/result.hpp"

// Owner-only folders and files of the offline store: what it keeps is the reader's.
namespace tarvine::offline_files {

// Makes the folder (and its parents) and leaves it readable by its owner only.
Result<Unit> make_private_dir(const std::filesystem::path& dir);

// Makes the file owner-only if it does not exist, and tightens it if it does.
Result<Unit> make_private_file(const std::filesystem::path& file);

}  // namespace tarvine::offline_files
