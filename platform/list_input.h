// Text records as DOS BASIC reads and writes them: fields in double quotes
// separated by commas ("list input"), and whole lines.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Reads fields one after the other with list-input rules: leading blanks are
// skipped; a quoted field runs to the next double quote and whatever follows it
// up to the next comma or line end is dropped; an unquoted field runs to the
// next comma or line end and loses trailing blanks; a line end ends a field as a
// comma does.
class ListInput {
public:
    explicit ListInput(std::string content) : data_(std::move(content)) {}
    // The next field; failure 62 when the data has run out.
    std::string field();
    // True when only blanks and line ends remain.
    bool atEnd();

private:
    void skipBlanks();
    std::string data_;
    std::size_t pos_ = 0;
};

// One record line: every field between double quotes, separated by commas, CR LF.
std::string quotedRecord(std::initializer_list<std::string_view> fields);

// The whole lines of a text, each without its CR LF or bare LF.
std::vector<std::string> textLines(std::string_view content);

}  // namespace platform
