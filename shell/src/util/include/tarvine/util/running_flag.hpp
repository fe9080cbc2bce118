#pragma once

#include <atomic>

namespace tarvine {

// Clears a "this task is running" flag however the task ends, early returns and exceptions
// included, so a later start is never refused by a flag left set.
class RunningFlag {
  public:
    explicit RunningFlag(std::atomic<bool>& flag) : m_flag(flag) {}
    ~RunningFlag() { m_flag.store(false); }
    RunningFlag(const RunningFlag&) = delete;
    RunningFlag& operator=(const RunningFlag&) = delete;

  private:
    std::atomic<bool>& m_flag;
};

}  // namespace tarvine
