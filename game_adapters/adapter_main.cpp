// The main routine of one adapter program; the build names the routine it runs
// (FRAGDECK_ADAPTER_ENTRY), so the four programs share this file.
#include <exception>
#include <filesystem>
#include <iostream>

#include "game_adapters/game_adapters.h"
#include "platform/failure.h"

int main(int argc, char** argv) {
    try {
        const std::vector<std::string> words(argv + 1, argv + argc);
        return adapters::FRAGDECK_ADAPTER_ENTRY(words, platform::systemEnvironment(),
                                                std::filesystem::current_path());
    } catch (const platform::Failure& failure) {
        std::cerr << argv[0] << ": " << platform::failureText(failure.number) << " ("
                  << failure.where << ")\n";
    } catch (const std::exception& error) {
        std::cerr << argv[0] << ": " << error.what() << "\n";
    }
    return adapters::cannotStart;
}
