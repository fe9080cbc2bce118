#pragma once

#include <sys/types.h>

#include <vector>

namespace tarvine {

// Processes that hold a TCP socket on `port` (any local address, any state), read from
// /proc/net/tcp and /proc/net/tcp6 and the processes' descriptor tables.
std::vector<pid_t> processes_holding_port(unsigned short port);

// True when `pid` belongs to the calling user and runs the same executable as this process:
// an earlier instance of this program rather than some other program that happens to use the
// port.
bool is_earlier_instance(pid_t pid);

// Sends SIGKILL to every earlier instance of this program holding `port`; other processes are
// left alone. Returns the processes signalled.
std::vector<pid_t> reclaim_port_from_stale_instances(unsigned short port);

}  // namespace tarvine
