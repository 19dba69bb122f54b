// Unpredictable bytes for secrets such as a game's key: the system's
// cryptographic source, never the clock-seeded numbers of Clock::random.
#pragma once

#include <cstdint>
#include <span>

namespace platform {

class RandomBytes {
public:
    virtual ~RandomBytes() = default;
    virtual void fill(std::span<std::uint8_t> bytes) = 0;
};

// libsodium's generator (the kernel's random source).
RandomBytes& systemRandomBytes();

}  // namespace platform
