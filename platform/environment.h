// Environment variables and machine facts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class Environment {
public:
    virtual ~Environment() = default;
    virtual std::optional<std::string> get(std::string_view name) const = 0;
    // Reads a variable and removes it from this program's environment, so that
    // nothing it runs or chains to inherits it.
    virtual std::optional<std::string> take(std::string_view name) = 0;
    // The memory available to programs, in bytes.
    virtual std::uint64_t freeMemory() const = 0;
};

// The process environment; free memory is MemAvailable, read at most once a second.
Environment& systemEnvironment();

}  // namespace platform
