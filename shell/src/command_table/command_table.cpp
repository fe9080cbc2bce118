/*
 * Keeps the registered commands in a list and answers a call by name. dispatch finds the command,
 * checks the arguments object against its ArgSpecs with decode_error, then runs the body through
 * run_guarded, so that a thrown exception becomes an error result. The body runs inline for
 * MainThread commands, or else on a pool chosen from the executors. The reply is called once:
 * directly for an argument error or a main-thread command, through post_to_main for a pool
 * command. describe_json_value and the check helpers build the refusal texts.
 */
#include "tarvine/command_table/command_table.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <memory>

namespace tarvine {

// The integer, float and boolean texts come from dump(), so 5 gives "integer `5`"; for a string
// dump() adds the quotes, so "x" gives "string \"x\"".
std::string describe_json_value(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return "boolean `" + value.dump() + "`";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
            return "integer `" + value.dump() + "`";
        case Json::value_t::number_float:
            return "floating point `" + value.dump() + "`";
        case Json::value_t::string:
            return "string " + value.dump();
        case Json::value_t::array:
            return "sequence";
        case Json::value_t::object:
            return "map";
        default:
            return "value";
    }
}

namespace {

// Both integer kinds are checked, because nlohmann stores a non-negative number as unsigned;
// 2147483648 gives "invalid value: integer `2147483648`, expected i32", and 3.0 is a type error.
std::optional<std::string> check_i32(const Json& value) {
    if (value.is_number_unsigned()) {
        if (value.get<std::uint64_t>() >
            static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
            return "invalid value: " + describe_json_value(value) + ", expected i32";
        }
        return std::nullopt;
    }
    if (value.is_number_integer()) {
        const auto n = value.get<std::int64_t>();
        if (n < std::numeric_limits<std::int32_t>::min() ||
            n > std::numeric_limits<std::int32_t>::max()) {
            return "invalid value: " + describe_json_value(value) + ", expected i32";
        }
        return std::nullopt;
    }
    return "invalid type: " + describe_json_value(value) + ", expected i32";
}

std::optional<std::string> check_string(const Json& value) {
    if (value.is_string()) {
        return std::nullopt;
    }
    return "invalid type: " + describe_json_value(value) + ", expected a string";
}

}  // namespace

std::string not_allowed_text(std::string_view name) {
    return "Command " + std::string(name) + " not allowed by ACL";
}

std::string not_found_text(std::string_view name) {
    return "Command " + std::string(name) + " not found";
}

void CommandTable::add(Command command) {
    m_commands.push_back(std::move(command));
}

std::optional<std::string> CommandTable::decode_error(const Command& command, const Json& args) {
    // kNull stands in for an absent member, so the OptionalString test treats a missing member and
    // an explicit null alike.
    static const Json kNull;
    for (const ArgSpec& spec : command.args) {
        // An args value that is not an object leaves every argument absent, so the first required
        // argument yields the missing-key message.
        const auto it = args.is_object() ? args.find(spec.name) : args.end();
        const bool present = args.is_object() && it != args.end();
        const Json& value = present ? *it : kNull;
        // Only OptionalString skips a null; for String, a present null reaches check_string and
        // fails as "invalid type: null".
        if (spec.type == ArgType::OptionalString && value.is_null()) {
            continue;
        }
        if (!present) {
            return "command " + command.name + " missing required key " + spec.name;
        }
        std::optional<std::string> problem;
        switch (spec.type) {
            case ArgType::I32:
                problem = check_i32(value);
                break;
            case ArgType::String:
            case ArgType::OptionalString:
                problem = check_string(value);
                break;
            case ArgType::Record:
                // A Record spec without a checker accepts any value. Arguments are checked in
                // declaration order, the first problem wins, and undeclared members are ignored.
                problem = spec.check ? spec.check(value) : std::nullopt;
                break;
        }
        if (problem) {
            return "invalid args `" + spec.name + "` for command `" + command.name +
                   "`: " + *problem;
        }
    }
    return std::nullopt;
}

namespace {

// Runs a command body so that whatever it throws still answers the call, as an error: on a worker
// thread an escaping exception would end the program, on the main thread it would unwind through
// the toolkit's C code.
Result<Json> run_guarded(const CommandBody& body, const Json& args) {
    try {
        return body(args);
    } catch (const std::exception& error) {
        return Error{std::string("internal error: ") + error.what()};
    } catch (...) {
        return Error{"internal error: unknown exception"};
    }
}

}  // namespace

bool CommandTable::dispatch(std::string_view name, const Json& args, Reply reply,
                            const CommandExecutors& executors) const {
    // find_if takes the first command of that name, so a later duplicate added with add is never
    // reached.
    const auto it = std::find_if(m_commands.begin(), m_commands.end(),
                                 [name](const Command& c) { return c.name == name; });
    if (it == m_commands.end()) {
        return false;
    }
    const Command& command = *it;
    // An argument error answers at once, on the calling thread, before any thread is chosen for
    // the body.
    if (auto problem = decode_error(command, args)) {
        reply(Error{std::move(*problem)});
        return true;
    }
    if (command.runs_on == RunsOn::MainThread) {
        reply(run_guarded(command.body, args));
        return true;
    }
    // The body and its arguments travel to a pool; the result comes back to the main thread.
    // Nothing waits for the task here.
    const auto& run = command.runs_on == RunsOn::OpenEnded && executors.run_open_ended
                          ? executors.run_open_ended
                          : executors.run_blocking;
    // OpenEnded bodies fall back to run_blocking when run_open_ended is unset. The task captures
    // its own copies of the body and the args, so it does not depend on the table or the caller's
    // JSON.
    run([body = command.body, args, reply = std::move(reply),
         post = executors.post_to_main]() mutable {
        // The result sits behind a shared pointer, so copying the posted task copies only the
        // pointer.
        auto result = std::make_shared<Result<Json>>(run_guarded(body, args));
        // The result is moved into reply, so the posted task must run once only.
        post([reply = std::move(reply), result] { reply(std::move(*result)); });
    });
    return true;
}

}  // namespace tarvine
