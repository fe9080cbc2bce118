#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tarvine {

// The single-instance hand-over on the session bus: the first process owns the program's bus
// name and serves "ExecuteCallback(as argv, s cwd)" on interface "org.SingleInstance.DBus"; a
// later process finds the name owned, calls that method with its own arguments and working
// directory, and ends.
inline constexpr const char* kInstanceBusName = "io.tarvine.app.SingleInstance";
inline constexpr const char* kInstanceObjectPath = "/io/tarvine/app/SingleInstance";

enum class InstanceRole {
    First,      // this process owns the name (or there is no session bus to coordinate on)
    HandedOff,  // another process runs; the arguments were handed to it
};

// Called on the main thread in the first process for every later launch.
using SecondLaunchHandler = std::function<void(std::vector<std::string> argv, std::string cwd)>;

InstanceRole claim_single_instance(const std::vector<std::string>& argv,
                                   SecondLaunchHandler on_second_launch);

}  // namespace tarvine
