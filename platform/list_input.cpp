/*
 * Walks one text held in memory with a cursor, pos_, and a flag, afterComma_, that says a comma
 * has opened a field not yet read. field() skips blanks, cuts out a value, then has
 * skipSeparator() consume one separator and set the flag for the next call. quotedRecord() and
 * textLines() use none of that state.
 */
#include "platform/list_input.h"

#include "platform/failure.h"

namespace platform {

namespace {
bool isLineEnd(char c) {
    return c == '\r' || c == '\n';
}
}  // namespace

void ListInput::skipBlanks() {
    while (pos_ < data_.size() && (data_[pos_] == ' ' || data_[pos_] == '\t')) ++pos_;
    // Right after a comma a line end ends the (empty) field that comma began.
    if (afterComma_) return;
    // With no comma pending, line ends count as blanks, so empty lines between records yield no
    // fields.
    while (pos_ < data_.size() &&
           (data_[pos_] == ' ' || data_[pos_] == '\t' || isLineEnd(data_[pos_]))) {
        ++pos_;
    }
}

// Moves the cursor, but only past what field() would skip anyway. After "a," this is still false:
// one empty field remains.
bool ListInput::atEnd() {
    skipBlanks();
    return pos_ >= data_.size() && !afterComma_;
}

void ListInput::skipSeparator() {
    afterComma_ = false;
    if (pos_ >= data_.size()) return;
    if (data_[pos_] == ',') {
        // CR LF goes as one separator, so "a,\r\nb" reads as "a", an empty field, then "b".
        afterComma_ = true;
    } else if (data_[pos_] == '\r' && pos_ + 1 < data_.size() && data_[pos_ + 1] == '\n') {
        ++pos_;
    }
    ++pos_;
}

std::string ListInput::field() {
    skipBlanks();
    if (pos_ >= data_.size()) {
        if (!afterComma_) throw Failure(inputPastEndOfFile, "list input");
        afterComma_ = false;  // a comma at the very end begins one last, empty field
        return {};
    }
    std::string value;
    if (data_[pos_] == '"') {
        // A doubled quote is no escape: "a""b",c gives a, then c.
        const std::size_t close = data_.find('"', pos_ + 1);
        if (close == std::string::npos) {
            // With no closing quote the field takes all remaining data, line ends included.
            value = data_.substr(pos_ + 1);
            pos_ = data_.size();
            afterComma_ = false;
            return value;
        }
        value = data_.substr(pos_ + 1, close - pos_ - 1);
        pos_ = close + 1;
        while (pos_ < data_.size() && data_[pos_] != ',' && !isLineEnd(data_[pos_])) ++pos_;
    } else {
        const std::size_t start = pos_;
        while (pos_ < data_.size() && data_[pos_] != ',' && !isLineEnd(data_[pos_])) ++pos_;
        value = data_.substr(start, pos_ - start);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
    }
    skipSeparator();
    return value;
}

std::string quotedRecord(std::initializer_list<std::string_view> fields) {
    std::string line;
    bool first = true;
    for (std::string_view f : fields) {
        if (!first) line += ',';
        first = false;
        line += '"';
        line += f;
        line += '"';
    }
    line += "\r\n";
    return line;
}

// A lone CR ends a line too. "a\r\n\r\nb\r\n" gives "a", "" and "b": empty lines are kept, but a
// final line end adds none.
std::vector<std::string> textLines(std::string_view content) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < content.size()) {
        std::size_t end = content.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) {
            lines.emplace_back(content.substr(pos));
            break;
        }
        lines.emplace_back(content.substr(pos, end - pos));
        if (content[end] == '\r' && end + 1 < content.size() && content[end + 1] == '\n') ++end;
        pos = end + 1;
    }
    return lines;
}

}  // namespace platform
