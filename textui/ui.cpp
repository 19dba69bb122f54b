#include "textui/ui.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/failure.h"
#include "platform/text.h"

namespace textui {

int centerColumn(std::size_t length) {
    // nearbyint rounds halves to the even neighbour, as the design's arithmetic does.
    return static_cast<int>(std::nearbyint(40.0 - static_cast<double>(length) / 2.0));
}

std::string_view specialKeyName(char scanCode) {
    switch (scanCode) {
        case 75:
            return "left";
        case 77:
            return "right";
        case 82:
            return "insert";
        case 83:
            return "delete";
        case 9:
            return "tab";
        case 80:
            return "down";
        case 72:
            return "up";
        case 71:
            return "home";
        case 81:
            return "pd";
        case 73:
            return "pu";
        case 79:
            return "end";
        case 59:
            return "f1";
        case 60:
            return "f2";
        case 61:
            return "f3";
        case 62:
            return "f4";
        case 63:
            return "f5";
        case 64:
            return "f6";
        case 65:
            return "f7";
        case 66:
            return "f8";
        case 67:
            return "f9";
        case 68:
            return "f10";
        default:
            return {};
    }
}

std::string statusClock(std::string_view time) {
    const int hour = std::atoi(std::string(time.substr(0, 2)).c_str());
    if (hour < 12) return std::string(time) + " AM";
    if (hour == 12) return std::string(time) + " PM";
    return platform::numberText(hour - 12) +
           std::string(time.substr(time.size() >= 6 ? time.size() - 6 : 0)) + " PM";
}

Ui::Ui(platform::Console& console, platform::Clock& clock, const platform::Environment& env,
       std::vector<std::string> tributeNames)
    : console_(console), clock_(clock), env_(env), tributeNames_(std::move(tributeNames)) {
    if (tributeNames_.empty()) tributeNames_.emplace_back("id Software");
}

std::string Ui::tributeLine(std::string_view name) {
    return "Thanks to id Software for DOOM (" + std::string(name) + " is godlike!)";
}

void Ui::printAt(int row, int col, std::string_view text) {
    console_.locate(row, col);
    console_.print(text);
}

void Ui::blanksAt(int row, int col, int count) {
    printAt(row, col, std::string(static_cast<std::size_t>(std::max(count, 0)), ' '));
}

void Ui::centerText(std::string_view text, int row) {
    console_.locate(row, centerColumn(text.size()));
    console_.printLine(text);
}

void Ui::drawBox(int left, int top, int right, int bottom, std::string_view title, int fg, int bg) {
    console_.color(fg, bg);
    for (int row = top; row <= bottom; ++row) blanksAt(row, left, right - left);
    const std::string line(1, glyph::horizontal);
    for (int col = left - 1; col <= right; ++col) {
        printAt(top - 1, col, line);
        printAt(bottom + 1, col, line);
    }
    const std::string side(1, glyph::vertical);
    for (int row = top; row <= bottom; ++row) {
        printAt(row, left - 1, side);
        printAt(row, right, side);
    }
    printAt(bottom + 1, right, std::string(1, glyph::bottomRight));
    printAt(bottom + 1, left - 1, std::string(1, glyph::bottomLeft));
    printAt(top - 1, right, std::string(1, glyph::topRight));
    printAt(top - 1, left - 1, std::string(1, glyph::topLeft));
    if (!title.empty()) {
        printAt(top - 1, left + 1,
                std::string(1, glyph::teeLeft) + std::string(title) + glyph::teeRight);
    }
}

void Ui::drawStatusLine() {
    // Drawn on every polling pass; the texts are only built anew when they change.
    const std::uint64_t memory = env_.freeMemory();
    if (memory != status_.memory || status_.memoryText.empty()) {
        status_.memory = memory;
        status_.memoryText =
            "Available memory " + platform::numberText(static_cast<double>(memory)) + " bytes";
    }
    std::string time = clock_.time();
    if (time != status_.time) {
        status_.clockText = statusClock(time);
        status_.time = std::move(time);
    }
    printAt(50, 15, status_.memoryText);
    printAt(50, 1, status_.clockText);
    printAt(50, 71, clock_.date());
}

void Ui::advanceTribute() {
    if (++tributeTick <= 1000) return;
    blanksAt(4, 2, 77);
    centerText(
        tributeLine(
            tributeNames_[static_cast<std::size_t>(tributeIndex - 1) % tributeNames_.size()]),
        4);
    tributeIndex = tributeIndex % 8 + 1;
    tributeTick = 0;
}

void Ui::readKey(int fg, int bg) {
    keyName.clear();
    for (;;) {
        mouseClicked = false;
        console_.color(fg, bg);
        drawStatusLine();
        console_.color(15, 1);
        advanceTribute();
        const auto event = console_.poll();
        if (!event) {
            lastKey.clear();
            continue;
        }
        if (event->kind == platform::InputEvent::Kind::click) {
            // A click is not a key: the screens act on it through their click zones.
            mouseClicked = true;
            mouseRow = event->row;
            mouseCol = event->col;
            lastKey.clear();
            return;
        }
        lastKey = event->key;
        break;
    }
    if (lastKey.size() == 2 && lastKey[0] == '\0') keyName = specialKeyName(lastKey[1]);
}

void Ui::inputBox(int row, int col, int width, bool specialKeys, int fg, int bg, bool maskEcho) {
    inputResult.clear();
    for (;;) {
        const std::string shown = maskEcho ? std::string(inputResult.size(), '*') : inputResult;
        console_.locate(row, col);
        console_.printLine(shown + glyph::block);

        std::string key;
        while (key.empty()) {
            console_.color(15, 1);
            drawStatusLine();
            console_.color(fg, bg);
            const auto event = console_.poll();
            if (event && event->kind == platform::InputEvent::Kind::key) key = event->key;
        }

        if (keyName == "f10" && specialKeys) break;
        if (key == keys::enter) break;
        if (key == keys::backspace) {
            if (!inputResult.empty()) inputResult.pop_back();
            blanksAt(row, col + static_cast<int>(inputResult.size()) + 1, 1);
            continue;
        }
        if (key == keys::escape) {
            escapePressed = true;
            break;
        }
        if (static_cast<int>(inputResult.size()) >= width) continue;
        if (key.size() == 2 && key[0] == '\0') {
            if (!specialKeys) continue;
            // DOS also moved the caller's column for left and right; no caller uses it.
            if (key[1] == 13) {
                keyName = "ret";
            } else if (auto name = specialKeyName(key[1]); !name.empty()) {
                keyName = name;
            }
            break;
        }
        inputResult += platform::upperCase(key);
    }
    blanksAt(row, col + static_cast<int>(inputResult.size()), 1);
}

void Ui::openWindow(const WindowLayout& w) {
    if (w.top < 3 || w.bottom > 24 || w.left < 2 || w.right > 79) {
        throw platform::Failure(platform::illegalFunctionCall,
                                "window " + std::to_string(w.number));
    }
    const platform::TextScreen& screen = console_.screen();
    windows_.push_back({w.number, screen.save(w.top - 1, w.left - 1, w.bottom + 1, w.right + 1)});
    console_.color(w.frameFg, w.frameBg);
    for (int row = w.top; row <= w.bottom; ++row) blanksAt(row, w.left, w.right - w.left + 1);
    const std::string line(static_cast<std::size_t>(w.right - w.left + 1), glyph::horizontal);
    printAt(w.top - 1, w.left - 1, glyph::topLeft + line + glyph::topRight);
    printAt(w.bottom + 1, w.left - 1, glyph::bottomLeft + line + glyph::bottomRight);
    for (int row = w.top; row <= w.bottom; ++row) {
        printAt(row, w.left - 1, std::string(1, glyph::vertical));
        printAt(row, w.right + 1, std::string(1, glyph::vertical));
    }
    const std::string title = " " + std::string(w.title) + " ";
    const int frameWidth = w.right - w.left + 3;
    console_.color(w.highlight, w.frameBg);
    printAt(w.top - 1, w.left - 1 + (frameWidth - static_cast<int>(title.size())) / 2, title);
}

void Ui::closeWindow(int number) {
    for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) {
        if (it->number == number) {
            console_.screen().restore(it->saved);
            windows_.erase(std::next(it).base());
            return;
        }
    }
}

}  // namespace textui
