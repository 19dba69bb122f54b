// The level scanner, against the search as defined: record by record.
#include <optional>
#include <string>

#include "content/pwad_scanner.h"
#include "fuzz_support.h"

namespace {

std::optional<std::string> scanByRecords(std::string_view bytes) {
    for (int episode = 1; episode <= 3; ++episode) {
        for (int level = 1; level <= 9; ++level) {
            const std::string name = "E" + std::to_string(episode) + "M" + std::to_string(level);
            for (std::size_t record = 0;; ++record) {
                if (record >= content::scanRecordLimit) return "FULL";
                const std::size_t from = record * content::scanRecordSize;
                // A read at or past the end of the file gives what is there, maybe nothing.
                const std::string_view piece = from < bytes.size()
                                                   ? bytes.substr(from, content::scanRecordSize)
                                                   : std::string_view{};
                if (piece.find(name) != std::string_view::npos) return name;
                if (piece.size() < content::scanRecordSize) break;  // the end of the file
            }
        }
    }
    return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = fuzz::text(data, size);
    fuzz::require(content::scanPwadLevel(bytes) == scanByRecords(bytes),
                  "the scanner finds what the record-by-record search finds");
    return 0;
}
