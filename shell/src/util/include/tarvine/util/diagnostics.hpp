#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarvine {

// The part of the program a diagnostic line comes from. Each can be silenced or raised on its own
// through the TARVINE_LOG environment variable; the tag selects, it is not printed, so every line
// reads exactly as the program has always written it.
enum class LogModule { app, server, relay, api, alerts, update, platform };

// How much a line matters. Errors and information show by default; debugging lines only when a
// module is raised to them.
enum class LogLevel { off, error, info, debug };

// Writes one line on standard error when its module's level admits it, in one call so that lines
// from concurrent requests and tasks do not interleave. Control characters in the line (it may
// carry text from outside, a page's request path say) are escaped, so none can end the line early
// or forge another one.
void log_line(LogModule module, LogLevel level, std::string_view line);

inline void log_error(LogModule module, std::string_view line) {
    log_line(module, LogLevel::error, line);
}
inline void log_info(LogModule module, std::string_view line) {
    log_line(module, LogLevel::info, line);
}
inline void log_debug(LogModule module, std::string_view line) {
    log_line(module, LogLevel::debug, line);
}

// Sets the modules' levels from a TARVINE_LOG value: comma-separated "<module>=<level>" entries
// ("api=debug,relay=off"), "all" naming every module, later entries winning. Levels are off,
// error, info and debug. The error names the first entry it could not read; nothing changes then.
// The program reads TARVINE_LOG itself before its first line; tests call this directly.
std::optional<std::string> configure_logging(std::string_view spec);

// The level a module's lines are admitted up to.
LogLevel logging_level(LogModule module);

}  // namespace tarvine
