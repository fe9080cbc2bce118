/*
 * Keeps a table of path answers and a log of reads behind one mutex, so tests can script answers
 * and check reads while other threads call read.
 */
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tarvine/api/api_types.hpp"
#include "tarvine/util/result.hpp"

namespace tarvine::test {

// The service's API as a table of paths and answers; a path it lacks answers 404. Records every
// path read, in order.
class ScriptedApi {
  public:
    void answer(const std::string& path, const nlohmann::json& body, long status = 200) {
        std::lock_guard lock(m_lock);
        // Setting a path again replaces its earlier answer; the JSON is serialised at this point.
        m_answers[path] = ApiResponse{status, body.dump(), "application/json", {}, {}, {}};
    }
    Result<ApiResponse> read(const std::string& path) {
        std::lock_guard lock(m_lock);
        // The path is logged before lookup, so paths with no scripted answer appear in read_paths
        // too.
        m_read.push_back(path);
        const auto it = m_answers.find(path);
        if (it == m_answers.end()) {
            return ApiResponse{404, R"({"error":"NOT_FOUND"})", "application/json", {}, {}, {}};
        }
        return it->second;
    }
    std::vector<std::string> read_paths() const {
        std::lock_guard lock(m_lock);
        return m_read;
    }
    // Clears only the read log; the scripted answers stay.
    void forget_reads() {
        std::lock_guard lock(m_lock);
        m_read.clear();
    }

  private:
    mutable std::mutex m_lock;
    std::map<std::string, ApiResponse> m_answers;
    std::vector<std::string> m_read;
};

}  // namespace tarvine::test
