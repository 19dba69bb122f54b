// Shared by the fuzz targets: the input as text, and failures that a reader is
// allowed to raise on bad bytes (a numbered failure) told apart from crashes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/failure.h"

namespace fuzz {

inline std::string_view text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// Runs a reader; a numbered failure is an answer, anything else escapes and is a finding.
template <typename F>
bool readsOrFails(F&& reader) {
    try {
        reader();
        return true;
    } catch (const platform::Failure&) {
        return false;
    }
}

// A property that does not hold is a finding like a crash.
inline void require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
}

}  // namespace fuzz
