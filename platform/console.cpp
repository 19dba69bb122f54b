#include "platform/console.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

namespace platform {

Console::Console(Terminal& terminal, Presentation rows25, std::chrono::milliseconds slice)
    : terminal_(terminal), rows25_(rows25), slice_(slice) {}

void Console::selectRows(int rows) {
    screen_.setRows(rows);
    if (rows == 50 || rows25_ == Presentation::fullScreen) {
        terminal_.enterFullScreen(rows);
        screen_.markAllChanged();
    } else {
        terminal_.leaveFullScreen();
        if (plainCol_ > 1) terminal_.writePlain("\n");
        plainRow_ = 1;
        plainCol_ = 1;
    }
}

void Console::color(int fg, int bg) {
    screen_.setColor(fg, bg);
}

void Console::locate(int row, int col) {
    screen_.locate(row, col);
}

void Console::plainPrint(std::string_view text) {
    // DOS placed text by row and column; on the normal screen we keep the order
    // of the lines and the column indentation only.
    if (screen_.cursorRow() != plainRow_ && plainCol_ > 1) {
        terminal_.writePlain("\n");
        plainCol_ = 1;
    } else if (screen_.cursorRow() == plainRow_ && screen_.cursorCol() < plainCol_) {
        // Further left on the same row (a spinner turning in place): the line is
        // written again from its start, up to where the text goes.
        terminal_.returnToLineStart();
        terminal_.writePlain(screen_.text(plainRow_, 1, screen_.cursorCol() - 1));
        plainCol_ = screen_.cursorCol();
    }
    plainRow_ = screen_.cursorRow();
    if (screen_.cursorCol() > plainCol_) {
        terminal_.writePlain(
            std::string(static_cast<std::size_t>(screen_.cursorCol() - plainCol_), ' '));
        plainCol_ = screen_.cursorCol();
    }
    terminal_.writePlain(text);
    plainCol_ += static_cast<int>(text.size());
}

void Console::print(std::string_view text) {
    if (plain() && !text.empty()) plainPrint(text);
    screen_.print(text);
}

void Console::printLine(std::string_view text) {
    print(text);
    if (plain()) {
        terminal_.writePlain("\n");
        plainCol_ = 1;
    }
    screen_.endLine();
    plainRow_ = screen_.cursorRow();
}

void Console::cls() {
    screen_.clear();
    if (plain() && plainCol_ > 1) {
        terminal_.writePlain("\n");
        plainCol_ = 1;
    }
    plainRow_ = 1;
}

void Console::presentChanges() {
    if (terminal_.isFullScreen() && screen_.anyChanged()) terminal_.present(screen_);
}

void Console::endPlainLine() {
    if (plain() && plainCol_ > 1) {
        terminal_.writePlain("\n");
        plainCol_ = 1;
    }
}

void Console::leaveFullScreen() {
    presentChanges();
    terminal_.leaveFullScreen();
}

Console::Polled Console::wait(int passes) {
    return waitFor(nullptr, passes);
}

Console::Polled Console::wait(SerialLine& line, int passes) {
    return waitFor(&line, passes);
}

Console::Polled Console::waitFor(SerialLine* line, int passes) {
    if (!pending_.empty()) {
        InputEvent e = std::move(pending_.front());
        pending_.pop_front();
        return {std::move(e), 1};
    }
    passes = std::max(passes, 1);
    presentChanges();
    // Bytes on the device end the wait below at once; only those the line took
    // from it already need a look first (the poll of a wait a beat is enough).
    if (line && (line->pollDescriptor() < 0 ? line->hasInput() : line->hasBufferedInput()))
        return {std::nullopt, 1};
    const std::chrono::milliseconds timeout = slice_ * passes;
    Waited waited = line ? terminal_.waitInputOrReadable(timeout, line->pollDescriptor())
                         : terminal_.waitInput(timeout);
    // Neither input nor bytes on the line: the wait ran its full time (a wait
    // that did needs no look at the line to know it).
    if (line && !waited.event && (waited.elapsed >= timeout || !line->hasInput()))
        return {std::nullopt, passes};
    const auto elapsed = static_cast<int>(waited.elapsed / slice_);
    return {std::move(waited.event), std::clamp(elapsed, 1, passes)};
}

int Console::passesFor(std::chrono::milliseconds time) const {
    const auto passes = (time + slice_ - std::chrono::milliseconds(1)) / slice_;
    return static_cast<int>(std::clamp<std::int64_t>(passes, 1, std::numeric_limits<int>::max()));
}

void Console::pause(int seconds) {
    if (!pending_.empty() || seconds <= 0) return;
    presentChanges();
    if (auto e = terminal_.waitInput(std::chrono::seconds(seconds)).event)
        pending_.push_back(std::move(*e));
}

void Console::lendTerminal() {
    presentChanges();
    terminal_.suspend();
}

void Console::takeTerminalBack() {
    terminal_.resume();
    screen_.markAllChanged();
}

}  // namespace platform
