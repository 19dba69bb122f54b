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
// comma does, so a line end (or the end of the data) right after a comma ends
// an empty field, and the next line is the next record's.
class ListInput {
public:
    explicit ListInput(std::string content) : data_(std::move(content)) {}
    // The next field; failure 62 when the data has run out.
    std::string field();
    // True when only blanks and line ends remain.
    bool atEnd();
    // True when the last field ended at a comma: another field follows on its line.
    bool fieldFollows() const { return afterComma_; }

private:
    void skipBlanks();
    // Steps over the comma or line end that ended a field.
    void skipSeparator();
    std::string data_;
    std::size_t pos_ = 0;
    bool afterComma_ = false;  // the last field ended at a comma
};

// One record line: every field between double quotes, separated by commas, CR LF.
std::string quotedRecord(std::initializer_list<std::string_view> fields);

// The whole lines of a text, each without its CR LF or bare LF.
std::vector<std::string> textLines(std::string_view content);

}  // namespace platform
