#pragma once

#include <string>
#include <utility>
#include <variant>

namespace tarvine {

// The error of a fallible operation: the exact text the caller is to show or pass on.
struct Error {
    std::string message;
};

// A value or an Error. The project's one error convention (std::expected arrives with C++23).
template <class T>
class [[nodiscard]] Result {
  public:
    Result(T value)
        : m_state(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
    Result(Error error) : m_state(std::in_place_index<1>, std::move(error)) {}  // NOLINT

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(m_state); }
    const T& value() const& { return std::get<0>(m_state); }
    T&& value() && { return std::get<0>(std::move(m_state)); }
    const std::string& error() const { return std::get<1>(m_state).message; }

  private:
    std::variant<T, Error> m_state;
};

struct Unit {};

}  // namespace tarvine

// Ends the enclosing function, which returns a Result, with the error of the Result `result`
// when it holds one: passed on as it is (TARVINE_TRY) or its text prefixed with the step that
// failed (TARVINE_TRY_STAGE(fetched, "update manifest: ")). `result` must be a name: it is read
// twice.
#define TARVINE_TRY_STAGE(result, stage)                                    \
    do {                                                                    \
        if (!(result)) {                                                    \
            return ::tarvine::Error{std::string(stage) + (result).error()}; \
        }                                                                   \
    } while (false)
#define TARVINE_TRY(result) TARVINE_TRY_STAGE(result, "")
