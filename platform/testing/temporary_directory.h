// A directory of its own below TMPDIR (or /tmp) for one test, removed with
// everything in it when the object goes: when the test ends, passes or fails,
// and when a fixture that holds it fails to build. Header-only, so that the
// end-to-end tests, which link none of the program's libraries, share it.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

namespace platform::testing {

class TemporaryDirectory {
public:
    explicit TemporaryDirectory(std::string_view prefix = "fragdeck-test") {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/" +
                              std::string(prefix) + "-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot make a temporary directory " + pattern);
        }
        path_ = pattern;
    }
    ~TemporaryDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Makes a directory below this one (and those above it) and gives its path.
    std::filesystem::path make(const std::filesystem::path& relative) const {
        const std::filesystem::path dir = path_ / relative;
        std::filesystem::create_directories(dir);
        return dir;
    }

private:
    std::filesystem::path path_;
};

}  // namespace platform::testing
