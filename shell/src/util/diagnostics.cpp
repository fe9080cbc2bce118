/*
 * Keeps a log level per module and writes a log line to standard error when its level is within
 * the module's. Every module starts at "info", TARVINE_LOG is applied on first use, and
 * configure_logging can change the levels later with the same comma-separated syntax. Each level
 * is its own atomic, so logging reads them without a lock.
 */
#include "tarvine/util/diagnostics.hpp"

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "tarvine/util/strings.hpp"

namespace tarvine {

namespace {

constexpr std::array<std::pair<std::string_view, LogModule>, 7> kModules{{
    {"app", LogModule::app},
    {"server", LogModule::server},
    {"relay", LogModule::relay},
    {"api", LogModule::api},
    {"alerts", LogModule::alerts},
    {"update", LogModule::update},
    {"platform", LogModule::platform},
}};

constexpr std::array<std::pair<std::string_view, LogLevel>, 4> kLevels{{
    {"off", LogLevel::off},
    {"error", LogLevel::error},
    {"info", LogLevel::info},
    {"debug", LogLevel::debug},
}};

using Levels = std::array<std::atomic<LogLevel>, kModules.size()>;

// Parses a spec such as "all=debug, relay=off" into a copy of the current levels and stores it
// only if every entry parses, so one bad entry leaves all levels unchanged. Entries apply left to
// right, so here relay ends at off and every other module at debug. Names and levels ignore case,
// empty entries are skipped, and an entry without '=' has no level and is an error.
std::optional<std::string> apply(std::string_view spec, Levels& levels) {
    std::array<LogLevel, kModules.size()> next{};
    for (std::size_t i = 0; i < next.size(); ++i) {
        next[i] = levels[i].load(std::memory_order_relaxed);
    }
    while (!spec.empty()) {
        const std::size_t comma = spec.find(',');
        const std::string_view entry = trim(spec.substr(0, comma));
        spec = comma == std::string_view::npos ? std::string_view{} : spec.substr(comma + 1);
        if (entry.empty()) {
            continue;
        }
        const std::size_t equals = entry.find('=');
        const std::string_view name = trim(entry.substr(0, equals));
        const std::string_view level_name =
            equals == std::string_view::npos ? std::string_view{} : trim(entry.substr(equals + 1));
        std::optional<LogLevel> level;
        for (const auto& [text, value] : kLevels) {
            if (iequals(text, level_name)) {
                level = value;
            }
        }
        bool known = iequals(name, "all");
        for (std::size_t i = 0; i < kModules.size(); ++i) {
            if (iequals(name, "all") || iequals(name, kModules[i].first)) {
                known = true;
                if (level) {
                    next[i] = *level;
                }
            }
        }
        if (!known || !level) {
            return "TARVINE_LOG: cannot read \"" + std::string(entry) +
                   "\" (expected <module>=<off|error|info|debug>)";
        }
    }
    for (std::size_t i = 0; i < next.size(); ++i) {
        levels[i].store(next[i], std::memory_order_relaxed);
    }
    return std::nullopt;
}

void write_line(std::string_view line) {
    std::string text;
    text.reserve(line.size() + 1);
    for (const char c : line) {
        const auto byte = static_cast<unsigned char>(c);
        // Control bytes other than tab, and DEL, are written as \xNN, so a newline inside a
        // message ("a\nb" becomes "a\x0Ab") cannot start an extra line.
        if ((byte < 0x20 && byte != '\t') || byte == 0x7F) {
            constexpr std::string_view kHex = "0123456789ABCDEF";
            text += "\\x";
            text += kHex[byte >> 4];
            text += kHex[byte & 0x0F];
        } else {
            text += c;
        }
    }
    text.push_back('\n');
    // The whole line goes out in one fwrite and is flushed at once.
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

// Every module at "info" until told otherwise; TARVINE_LOG is read once, on first use.
Levels& levels() {
    static Levels table;
    // The lambda runs once, on the first call from any thread, so the defaults and TARVINE_LOG are
    // in place before any level is read. A bad variable is reported and the defaults are kept.
    static const bool configured = [] {
        for (auto& level : table) {
            level.store(LogLevel::info, std::memory_order_relaxed);
        }
        if (const char* spec = std::getenv("TARVINE_LOG"); spec != nullptr) {
            if (auto error = apply(spec, table)) {
                write_line(*error);
            }
        }
        return true;
    }();
    (void)configured;
    return table;
}

// The table is indexed by the enum's value.
constexpr bool modules_in_enum_order() {
    for (std::size_t i = 0; i < kModules.size(); ++i) {
        if (static_cast<std::size_t>(kModules[i].second) != i) {
            return false;
        }
    }
    return true;
}
// index_of casts the enum straight to a table index; this check makes that match the table at
// compile time.
static_assert(modules_in_enum_order());

std::size_t index_of(LogModule module) {
    return static_cast<std::size_t>(module);
}

}  // namespace

void log_line(LogModule module, LogLevel level, std::string_view line) {
    // A line asking for level off is never written. Otherwise it is written when its level is not
    // above the module's setting, which relies on the enum's declared order.
    if (level == LogLevel::off || level > logging_level(module)) {
        return;
    }
    write_line(line);
}

std::optional<std::string> configure_logging(std::string_view spec) {
    return apply(spec, levels());
}

LogLevel logging_level(LogModule module) {
    return levels()[index_of(module)].load(std::memory_order_relaxed);
}

}  // namespace tarvine
