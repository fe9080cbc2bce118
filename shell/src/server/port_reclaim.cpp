/*
 * Finds and kills earlier copies of this same program that still hold a TCP port. The kernel's
 * IPv4 and IPv6 socket tables give the inodes of sockets bound to the port, then every process's
 * open descriptors are searched for links naming those inodes. Only processes of the same user
 * running the same executable get SIGKILL, and nothing waits for the port to be freed afterwards.
 */
#include "tarvine/server/port_reclaim.hpp"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace tarvine {

namespace fs = std::filesystem;

namespace {

// Socket inodes bound to `port` in one /proc/net/tcp* table. Each line holds
// "sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode",
// with the local address as HEXADDR:HEXPORT.
void collect_socket_inodes(const char* table, unsigned short port, std::set<std::string>& inodes) {
    std::ifstream in(table);
    std::string line;
    // The first line is the column header, so it is read and discarded before the loop.
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
        if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
              timeout >> inode)) {
            continue;
        }
        const std::size_t colon = local.rfind(':');
        if (colon == std::string::npos) {
            continue;
        }
        // The port is the hex text after the last colon, so "0100007F:1F90" gives 0x1F90, which is
        // 8080.
        const unsigned long local_port = std::strtoul(local.c_str() + colon + 1, nullptr, 16);
        if (local_port == port && inode != "0") {
            // Stored as "socket:[N]" because that is the exact text a descriptor's symlink shows,
            // so the lookup below is a plain string match.
            inodes.insert("socket:[" + inode + "]");
        }
    }
}

std::string executable_of(const fs::path& proc_dir) {
    std::error_code ec;
    std::string exe = fs::read_symlink(proc_dir / "exe", ec).string();
    if (ec) {
        return {};
    }
    // A program replaced on disk (after an update) still runs as "<path> (deleted)".
    constexpr std::string_view kDeleted = " (deleted)";
    if (exe.ends_with(kDeleted)) {
        exe.resize(exe.size() - kDeleted.size());
    }
    return exe;
}

}  // namespace

std::vector<pid_t> processes_holding_port(unsigned short port) {
    std::set<std::string> inodes;
    collect_socket_inodes("/proc/net/tcp", port, inodes);
    collect_socket_inodes("/proc/net/tcp6", port, inodes);
    std::vector<pid_t> holders;
    if (inodes.empty()) {
        return holders;
    }
    std::error_code ec;
    for (const auto& proc : fs::directory_iterator("/proc", ec)) {
        const std::string name = proc.path().filename().string();
        // Only all-digit names are process directories; entries such as "self" or "net" are
        // skipped.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::error_code fd_ec;
        // An unreadable fd directory (another user's process, or one that has exited) sets fd_ec
        // and yields no entries instead of throwing.
        for (const auto& fd : fs::directory_iterator(proc.path() / "fd", fd_ec)) {
            std::error_code link_ec;
            const std::string target = fs::read_symlink(fd.path(), link_ec).string();
            if (!link_ec && inodes.contains(target)) {
                holders.push_back(static_cast<pid_t>(std::stol(name)));
                // Each process is listed once, even if it holds several matching sockets.
                break;
            }
        }
    }
    return holders;
}

bool is_earlier_instance(pid_t pid) {
    if (pid == ::getpid()) {
        return false;
    }
    const fs::path proc = fs::path("/proc") / std::to_string(pid);
    struct stat info {};
    // The owner of /proc/<pid> is the process's user, so processes of other users are never
    // chosen.
    if (::stat(proc.c_str(), &info) != 0 || info.st_uid != ::getuid()) {
        return false;
    }
    const std::string self = executable_of("/proc/self");
    // An unreadable own executable counts as no match, so two empty paths are never taken as
    // equal.
    return !self.empty() && executable_of(proc) == self;
}

std::vector<pid_t> reclaim_port_from_stale_instances(unsigned short port) {
    std::vector<pid_t> signalled;
    for (const pid_t pid : processes_holding_port(port)) {
        if (is_earlier_instance(pid) && ::kill(pid, SIGKILL) == 0) {
            signalled.push_back(pid);
        }
    }
    return signalled;
}

}  // namespace tarvine
