#include "platform/console.h"

#include <algorithm>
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

std::optional<InputEvent> Console::poll() {
    if (!pending_.empty()) {
        InputEvent e = std::move(pending_.front());
        pending_.pop_front();
        return e;
    }
    if (terminal_.isFullScreen() && screen_.anyChanged()) terminal_.present(screen_);
    return terminal_.waitInput(slice_);
}

Console::Polled Console::poll(SerialLine& line, int passes) {
    passes = std::max(passes, 1);
    if (!pending_.empty()) {
        InputEvent e = std::move(pending_.front());
        pending_.pop_front();
        return {std::move(e), 1};
    }
    if (terminal_.isFullScreen() && screen_.anyChanged()) terminal_.present(screen_);
    if (line.hasInput()) return {std::nullopt, 1};
    const auto start = std::chrono::steady_clock::now();
    auto e = terminal_.waitInputOrReadable(slice_ * passes, line.pollDescriptor());
    // Nothing arrived: the wait ran its full time.
    if (!e && !line.hasInput()) return {std::nullopt, passes};
    const auto went = (std::chrono::steady_clock::now() - start) / slice_;
    return {std::move(e), static_cast<int>(std::clamp<decltype(went)>(went, 1, passes))};
}

void Console::pause(int seconds) {
    if (!pending_.empty() || seconds <= 0) return;
    if (terminal_.isFullScreen() && screen_.anyChanged()) terminal_.present(screen_);
    if (auto e = terminal_.waitInput(std::chrono::seconds(seconds)))
        pending_.push_back(std::move(*e));
}

void Console::lendTerminal() {
    if (terminal_.isFullScreen() && screen_.anyChanged()) terminal_.present(screen_);
    terminal_.suspend();
}

void Console::takeTerminalBack() {
    terminal_.resume();
    screen_.markAllChanged();
}

}  // namespace platform
