/*
 * Turns a failure number into an exception whose message joins the number's standard text and the
 * place it happened.
 */
#include "platform/failure.h"

#include <array>
#include <utility>

namespace platform {

// The base is built first, so `where` is read before it is moved; 53 in "load" reads "File not
// found in load".
Failure::Failure(int number, std::string where)
    : std::runtime_error(std::string(failureText(number)) + " in " + where),
      number(number),
      where(std::move(where)) {}

std::string_view failureText(int number) {
    // Keep the array size equal to the rows: a spare element would be {0, ""} and give number 0 an
    // empty text.
    static constexpr std::array<std::pair<int, std::string_view>, 21> texts{{
        {5, "Illegal function call"},
        {24, "Device timeout"},
        {25, "Device fault"},
        {27, "Out of paper"},
        {52, "Bad file name or number"},
        {53, "File not found"},
        {54, "Bad file mode"},
        {55, "File already open"},
        {57, "Device I/O error"},
        {58, "File already exists"},
        {61, "Disk full"},
        {62, "Input past end of file"},
        {64, "Bad file name"},
        {67, "Too many files"},
        {68, "Device unavailable"},
        {69, "Communication-buffer overflow"},
        {70, "Permission denied"},
        {71, "Disk not ready"},
        {72, "Disk-media error"},
        {75, "Path/File access error"},
        {76, "Path not found"},
    }};
    for (const auto& [n, text] : texts) {
        if (n == number) return text;
    }
    // Like the table's texts, a literal, so the returned view never dangles.
    return "Unprintable error";
}

}  // namespace platform
