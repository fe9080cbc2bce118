#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "tarvine/util/result.hpp"

namespace tarvine {

using Json = nlohmann::json;

// How a JSON value is named in an argument-conversion message: "integer `5`", "string \"x\"",
// "floating point `3.5`", "null", "sequence", "map". Record checkers use it for their messages.
std::string describe_json_value(const Json& value);

// The page-visible refusal texts.
std::string not_allowed_text(std::string_view name);  // "Command X not allowed by ACL"
std::string not_found_text(std::string_view name);    // "Command X not found"

enum class ArgType {
    I32,             // a JSON integer within the 32-bit signed range
    String,          // required text
    OptionalString,  // text; a missing member and null both mean "absent"
    Record,          // a JSON value checked by the argument's own checker
};

// Checks a record argument's shape; returns the converter's message when it does not fit.
using ArgChecker = std::function<std::optional<std::string>(const Json& value)>;

struct ArgSpec {
    std::string name;
    ArgType type;
    ArgChecker check = nullptr;  // for ArgType::Record
};

enum class RunsOn {
    MainThread,  // answers before dispatch returns
    Runtime,     // the body runs off the main thread and may block; the reply comes later
    OpenEnded,   // likewise, but it may block without limit (no time-out): kept off the threads
                 // that bounded commands such as `api_request` run on
};

// A command body receives the arguments object (already checked against the declared
// arguments) and returns the JSON result or the error text the page receives.
using CommandBody = std::function<Result<Json>(const Json& args)>;

struct Command {
    std::string name;
    std::vector<ArgSpec> args;
    RunsOn runs_on;
    CommandBody body;
};

// How the table reaches threads: `run_blocking` runs a task on the runtime's blocking pool,
// `post_to_main` runs one on the main thread, `run_open_ended` runs an `OpenEnded` body (on the
// blocking pool's executor when unset). Replies are always delivered on the main thread.
struct CommandExecutors {
    std::function<void(std::function<void()>)> run_blocking;
    std::function<void(std::function<void()>)> post_to_main;
    std::function<void(std::function<void()>)> run_open_ended = nullptr;
};

// Called exactly once per handled call, on the main thread.
using Reply = std::function<void(Result<Json>)>;

class CommandTable {
  public:
    void add(Command command);

    // Decodes the arguments and runs the command. Returns false, leaving `reply` untouched, when
    // the table has no command of that name.
    bool dispatch(std::string_view name, const Json& args, Reply reply,
                  const CommandExecutors& executors) const;

    // The refusal text when `args` do not fit the declared arguments of `command`.
    static std::optional<std::string> decode_error(const Command& command, const Json& args);

  private:
    std::vector<Command> m_commands;
};

}  // namespace tarvine
