#include <sodium.h>

#include <stdexcept>

#include "platform/random_bytes.h"

namespace platform {

namespace {

class SodiumRandomBytes : public RandomBytes {
public:
    SodiumRandomBytes() {
        // Without a working source no secret can be made: better none than a guessable one.
        if (sodium_init() < 0) throw std::runtime_error("no source of random bytes");
    }
    void fill(std::span<std::uint8_t> bytes) override {
        randombytes_buf(bytes.data(), bytes.size());
    }
};

}  // namespace

RandomBytes& systemRandomBytes() {
    static SodiumRandomBytes source;
    return source;
}

}  // namespace platform
