#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarvine/util/result.hpp"

namespace tarvine {

// The desktop entry through which the desktop hands links in the program's scheme to it.
struct SchemeHandlerEntry {
    std::string name;       // "Name=" of a new entry
    std::string exec;       // the whole "Exec=" value, from desktop_exec_line
    std::string mime_type;  // "x-scheme-handler/<scheme>"
};

// The Exec value that starts the program at `executable` with the link as its one argument:
// the path in double quotes (with the characters the desktop-entry format reserves inside
// quotes escaped), then " %u".
std::string desktop_exec_line(const std::filesystem::path& executable);

// "<executable file name>-handler.desktop".
std::string desktop_entry_file_name(const std::filesystem::path& executable);

// The entry's new text. With no existing file: a fresh hidden entry. With one: the same text
// with the handler type added to the "[Desktop Entry]" group's MimeType list when missing and
// its Exec value replaced when it differs; every other line is kept as it was. A file that is
// not a key-value document, or has no "[Desktop Entry]" group, is an error.
Result<std::string> desktop_entry_text(std::optional<std::string_view> existing,
                                       const SchemeHandlerEntry& entry);

// Runs a program (argv[0] looked up in PATH) and returns its exit status, or -1 when it could
// not be started or did not exit normally.
using ProgramRunner = std::function<int(const std::vector<std::string>& argv)>;
int run_program(const std::vector<std::string>& argv);

// Writes or updates the handler entry in `applications_dir`, then runs "update-desktop-database"
// on the directory and "xdg-mime default <entry> <type>". The first failure ends the
// registration and is returned.
Result<Unit> register_url_scheme(const std::filesystem::path& applications_dir,
                                 const std::filesystem::path& executable, std::string_view scheme,
                                 std::string_view product_name, const ProgramRunner& run);

}  // namespace tarvine
