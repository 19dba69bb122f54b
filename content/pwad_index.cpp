#include "content/pwad_index.h"

#include "platform/file_edits.h"
#include "platform/list_input.h"
#include "textui/ui.h"

namespace content {

namespace {

// What a quoted field can carry: no double quote (it would end the field) and no
// control character (a line end would end the record).
std::string storable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c != '"' && !textui::isControlByte(c)) out.push_back(c);
    }
    return out;
}

}  // namespace

PwadIndex parsePwadIndex(std::string content) {
    // DOS stopped with "Input past end of file" on an empty file or a short last
    // record; the records read up to there are whole and worth showing.
    platform::ListInput in(std::move(content));
    PwadIndex index;
    while (index.size() < maxPwadIndexEntries) {
        PwadIndexEntry entry;
        if (in.atEnd()) break;
        entry.fileName = in.field();
        if (in.atEnd()) break;
        entry.level = in.field();
        if (in.atEnd()) break;
        entry.description = in.field();
        index.push_back(std::move(entry));
    }
    return index;
}

PwadIndex loadPwadIndex(const platform::DosFiles& files) {
    if (!files.exists(pwadIndexFile)) return {};
    return parsePwadIndex(files.readText(pwadIndexFile));
}

const PwadIndexEntry* findPwadIndexEntry(const PwadIndex& index, std::string_view name) {
    for (const PwadIndexEntry& entry : index) {
        if (entry.fileName == name) return &entry;
    }
    return nullptr;
}

void appendPwadIndexEntry(const platform::DosFiles& files, const PwadIndexEntry& entry) {
    platform::addLines(files, pwadIndexFile,
                       platform::quotedRecord({storable(entry.fileName), storable(entry.level),
                                               storable(entry.description)}));
}

}  // namespace content
