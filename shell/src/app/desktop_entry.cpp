/*
 * Writes and registers the desktop entry through which the desktop hands links in the program's
 * scheme to the executable. register_url_scheme builds a SchemeHandlerEntry, reads any existing
 * entry file and merges it through desktop_entry_text, which relies on split_lines and
 * with_mime_type. It then writes the result atomically and runs two desktop tools through the
 * injected ProgramRunner; run_program is the runner that spawns real processes. The whole text is
 * computed before the disk is touched.
 */
#include "tarvine/app/desktop_entry.hpp"

#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tarvine/util/atomic_file.hpp"
#include "tarvine/util/strings.hpp"

extern char** environ;

namespace tarvine {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kGroup = "[Desktop Entry]";

// Splits on '\n' only. A final newline yields no empty last element ("a\nb\n" gives {"a","b"}),
// inner blank lines stay ("a\n\nb" gives {"a","","b"}), and empty text gives no lines.
std::vector<std::string> split_lines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        lines.emplace_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    return lines;
}

// Adds `type` to a ";"-separated list (kept ";"-terminated) unless it is already there.
std::string with_mime_type(std::string_view list, std::string_view type) {
    std::string out;
    std::size_t start = 0;
    bool present = false;
    // Running while start equals the size lets a list without a final ';' yield its last item.
    // Empty items are dropped and the list is rebuilt, so "text/html; ;x" with type "x" gives
    // "text/html;x;".
    while (start <= list.size()) {
        const std::size_t end = list.find(';', start);
        const std::string_view item =
            trim(list.substr(start, end == std::string_view::npos ? end : end - start));
        if (!item.empty()) {
            present = present || item == type;
            out.append(item).push_back(';');
        }
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    if (!present) {
        out.append(type).push_back(';');
    }
    return out;
}

}  // namespace

std::string desktop_exec_line(const fs::path& executable) {
    // Inside a quoted argument the format reserves '"', '`', '$' and '\', each escaped with a
    // backslash, and the key-file layer doubles every backslash once more.
    std::string quoted = "\"";
    for (const char c : executable.string()) {
        if (c == '\\') {
            // One backslash becomes four, which the key-file layer and then the quoting layer each
            // halve back to one.
            quoted += "\\\\\\\\";
        } else if (c == '"' || c == '`' || c == '$') {
            quoted += "\\\\";
            quoted.push_back(c);
        } else {
            quoted.push_back(c);
        }
    }
    // %u is replaced by the desktop with the single link, which the program then receives as its
    // one argument.
    return quoted + "\" %u";
}

std::string desktop_entry_file_name(const fs::path& executable) {
    // Only the file name counts, so same-named executables in different directories share one
    // entry file.
    return executable.filename().string() + "-handler.desktop";
}

Result<std::string> desktop_entry_text(std::optional<std::string_view> existing,
                                       const SchemeHandlerEntry& entry) {
    // The single type gets a trailing ';', matching the ';'-terminated form with_mime_type
    // produces.
    if (!existing) {
        return "[Desktop Entry]\nType=Application\nName=" + entry.name + "\nExec=" + entry.exec +
               "\nTerminal=false\nMimeType=" + entry.mime_type + ";\nNoDisplay=true\n";
    }

    std::vector<std::string> lines = split_lines(*existing);
    bool in_group = false;
    bool seen_group = false;
    bool has_mime = false;
    bool has_exec = false;
    // Stays lines.size() when the group runs to the end of the file; otherwise it becomes the
    // index of the next group header.
    std::size_t group_end = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = trim(lines[i]);
        if (line.empty() || line.front() == '#') {
            continue;
        }
        if (line.front() == '[') {
            if (line.back() != ']') {
                return Error{"desktop entry: malformed group line: " + std::string(line)};
            }
            if (in_group) {
                group_end = i;
            }
            in_group = line == kGroup;
            seen_group = seen_group || in_group;
            continue;
        }
        const std::size_t eq = line.find('=');
        // This check runs before the group test, so a malformed line in any group fails the whole
        // merge.
        if (eq == std::string_view::npos) {
            return Error{"desktop entry: not a key-value line: " + std::string(line)};
        }
        if (!in_group) {
            continue;
        }
        const std::string_view key = trim(line.substr(0, eq));
        const std::string_view value = trim(line.substr(eq + 1));
        // Keys are matched after trimming, and a matched MimeType line is always rewritten
        // canonically: "MimeType = text/html" becomes
        // "MimeType=text/html;x-scheme-handler/<scheme>;".
        if (key == "MimeType") {
            has_mime = true;
            lines[i] = "MimeType=" + with_mime_type(value, entry.mime_type);
        } else if (key == "Exec") {
            has_exec = true;
            if (value != entry.exec) {
                lines[i] = "Exec=" + entry.exec;
            }
        }
    }
    if (!seen_group) {
        return Error{"desktop entry: no [Desktop Entry] group"};
    }
    // Keys the group lacks go after its last line, before the next group (or blank lines
    // separating it from the next group).
    std::vector<std::string> added;
    if (!has_exec) {
        added.push_back("Exec=" + entry.exec);
    }
    if (!has_mime) {
        added.push_back("MimeType=" + entry.mime_type + ";");
    }
    std::size_t insert_at = group_end;
    // Example: {"[Desktop Entry]","Name=X","","[Other]"} gives group_end 3, which backs up to 2,
    // so the new keys follow Name=X and the blank separator stays. The header is never blank, so
    // insertion never moves above it.
    while (insert_at > 0 && trim(lines[insert_at - 1]).empty()) {
        --insert_at;
    }
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insert_at), added.begin(),
                 added.end());

    // Every line gets '\n', so a file lacking a final newline gains one.
    std::string text;
    for (const auto& line : lines) {
        text += line;
        text.push_back('\n');
    }
    return text;
}

int run_program(const std::vector<std::string>& argv) {
    if (argv.empty()) {
        return -1;
    }
    std::vector<char*> args;
    for (const auto& arg : argv) {
        // The strings stay owned by argv for the whole spawn, and the array ends with the null
        // that posix_spawnp requires.
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Their chatter is of no use to the user; their exit status says all we need.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return -1;
    }
    int status = 0;
    // A wait interrupted by a signal is retried; any other failure gives -1.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    // A child killed by a signal also gives -1, the same as a failed start.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Result<Unit> register_url_scheme(const fs::path& applications_dir, const fs::path& executable,
                                 std::string_view scheme, std::string_view product_name,
                                 const ProgramRunner& run) {
    const std::string file_name = desktop_entry_file_name(executable);
    const fs::path file = applications_dir / file_name;
    const SchemeHandlerEntry entry{std::string(product_name), desktop_exec_line(executable),
                                   "x-scheme-handler/" + std::string(scheme)};

    std::optional<std::string> existing;
    std::error_code error;
    // Reading a stat failure as "absent" yields a fresh entry. The same `error` is reused below,
    // where create_directories clears it on success.
    if (fs::exists(file, error)) {
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            return Error{"desktop entry: cannot read " + file.string()};
        }
        existing.emplace(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Merging happens before any directory is created or file written, so an unparsable existing
    // entry changes nothing on disk.
    auto text = desktop_entry_text(existing, entry);
    TARVINE_TRY(text);
    fs::create_directories(applications_dir, error);
    if (error) {
        return Error{"desktop entry: " + error.message()};
    }
    if (auto failed = write_file_atomically(file, text.value(), FileMode::Shared);
        !failed.empty()) {
        return Error{"desktop entry: " + failed};
    }
    // The database is refreshed before the default is set. A non-zero status, including
    // run_program's -1, stops the registration, so xdg-mime never runs after a failed refresh.
    if (const int status = run({"update-desktop-database", applications_dir.string()});
        status != 0) {
        return Error{"update-desktop-database: exit status " + std::to_string(status)};
    }
    if (const int status = run({"xdg-mime", "default", file_name, entry.mime_type}); status != 0) {
        return Error{"xdg-mime: exit status " + std::to_string(status)};
    }
    return Unit{};
}

}  // namespace tarvine
