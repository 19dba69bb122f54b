/*
 * Draws the text screens and reads keys, clicks and typed lines through one console. The reading
 * methods wait only until something on the screen is due to change, redraw the status line between
 * waits, and leave what they read in public members such as lastKey, lastSpecial and inputResult
 * for the caller. Printing uses the colours set last, so a method that changes them leaves them
 * changed. Open windows are kept with the cells they cover: openWindow saves the area before
 * drawing over it and closeWindow puts it back.
 */
#include "textui/ui.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/failure.h"
#include "platform/text.h"

namespace textui {

// A length of 13 gives 33.5 and so column 34, while 15 gives 32.5 and column 32. Texts of up to 78
// characters start at column 1 or later.
int centerColumn(std::size_t length) {
    // nearbyint rounds halves to the even neighbour, as the design's arithmetic does.
    return static_cast<int>(std::nearbyint(40.0 - static_cast<double>(length) / 2.0));
}

std::string_view specialKeyName(char scanCode) {
    const platform::KeyInfo* key = platform::findKey(scanCode);
    return key != nullptr ? key->name : std::string_view{};
}

bool isControlByte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 32 || byte == 127;
}

std::string withoutControlBytes(std::string_view text) {
    const auto isC1 = [](unsigned char b) { return b >= 0x80 && b <= 0x9F; };
    std::string out;
    out.reserve(text.size());
    int continuation = 0;  // bytes still due to the UTF-8 character being read
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        // This test must come before the C1 test, because continuation bytes share the range 0x80
        // to 0x9F: in the pair C3 89 the 89 is kept as the byte that C3 announced, while a lone 89
        // is dropped.
        if (continuation > 0 && b >= 0x80 && b <= 0xBF) {
            --continuation;
            out.push_back(text[i]);
            continue;
        }
        // A byte that does not continue the character ends it, so a character cut short cannot
        // shield a later control byte.
        continuation = 0;
        if (isControlByte(text[i]) || isC1(b)) continue;
        if (b == 0xC2 && i + 1 < text.size() && isC1(static_cast<unsigned char>(text[i + 1]))) {
            ++i;  // U+0080 to U+009F in UTF-8
            continue;
        }
        // The lead byte tells how many bytes follow: C3 one, E2 two, F0 three.
        if (b >= 0xC2 && b <= 0xF4) continuation = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
        out.push_back(text[i]);
    }
    return out;
}

std::string_view clipped(std::string_view text, std::size_t width) {
    return text.substr(0, width);
}

std::string shortenedName(std::string_view name, std::size_t width) {
    if (name.size() <= width) return std::string(name);
    const std::size_t dot = name.rfind('.');
    // An ending counts as an extension only with the dot at most four characters from the end and
    // not in first place, so ".WAD" alone has none.
    const std::string_view extension =
        dot != std::string_view::npos && dot > 0 && name.size() - dot <= 4 ? name.substr(dot)
                                                                           : std::string_view();
    // Room for at least one character on either side of the "~".
    if (width < extension.size() + 3) return std::string(clipped(name, width));
    const std::string_view base = name.substr(0, name.size() - extension.size());
    const std::size_t room = width - extension.size() - 1;
    // The odd character goes to the head. For width 24 and ".WAD", room is 24 - 4 - 1 = 19: ten
    // characters, the "~", then the last nine of the base.
    const std::size_t head = (room + 1) / 2;
    return std::string(base.substr(0, head)) + "~" +
           std::string(base.substr(base.size() - (room - head))) + std::string(extension);
}

// Only hours from 13 on are rewritten: 13:05:09 becomes hour 1 followed by its last six
// characters, ":05:09". Midnight keeps its 00 and noon its 12.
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
    // advanceTribute takes an index modulo the number of names, so the list must hold at least
    // one.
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
    // A negative count is raised to 0 first; cast to size_t as it stands, it would ask for an
    // enormous string.
    printAt(row, col, std::string(static_cast<std::size_t>(std::max(count, 0)), ' '));
}

void Ui::centerText(std::string_view text, int row) {
    console_.locate(row, centerColumn(text.size()));
    console_.printLine(text);
}

void Ui::drawBox(const Box& box, std::string_view title, ColorPair colors) {
    const auto [top, left, bottom, right] = box;
    color(colors);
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
    // The corners go last because the horizontal lines above also run through the corner cells.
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
    // The test for an empty text makes the first call build it even when the memory figure equals
    // the initial 0.
    if (memory != status_.memory || status_.memoryText.empty()) {
        status_.memory = memory;
        status_.memoryText =
            "Available memory " + platform::numberText(static_cast<double>(memory)) + " bytes";
    }
    std::string time = clock_.time();
    if (time != status_.time) {
        // The clock text is built before the time is moved away, as the move gives up the string
        // it reads.
        status_.clockText = statusClock(time);
        status_.time = std::move(time);
    }
    printAt(50, 15, status_.memoryText);
    printAt(50, 1, status_.clockText);
    printAt(50, 71, clock_.date());
}

void Ui::advanceTribute() {
    // The tick climbs to 1000 without effect; the call that makes it 1001 prints the name and
    // starts again from 0. The line appears in the colours the caller has set.
    if (++tributeTick <= tributePasses - 1) return;
    blanksAt(4, 2, 77);
    centerText(
        tributeLine(
            tributeNames_[static_cast<std::size_t>(tributeIndex - 1) % tributeNames_.size()]),
        4);
    // The index runs from 1 to 8 whatever the number of names, and the modulo above fits it to the
    // list: with three names the cycle shows 1, 2, 3, 1, 2, 3, 1, 2 and then starts over at 1.
    tributeIndex = tributeIndex % 8 + 1;
    tributeTick = 0;
}

int Ui::passesToNextSecond() {
    return console_.passesFor(clock_.untilNextSecond());
}

void Ui::draw(std::span<const PlacedText> texts) {
    for (const PlacedText& t : texts) {
        color(t.colors);
        printAt(t.row, t.col, t.text);
    }
}

void Ui::draw(const CenteredLine& line) {
    if (line.blanks > 0)
        centerText(std::string(static_cast<std::size_t>(line.blanks), ' '), line.row);
    centerText(line.text, line.row);
}

void Ui::draw(std::span<const CenteredLine> lines) {
    for (const CenteredLine& line : lines) draw(line);
}

void Ui::draw(std::span<const Panel> panels) {
    for (const Panel& p : panels) drawBox(p.box, p.title, colors::normal);
}

void Ui::drawBackdrop() {
    color(colors::normal);
    const std::string shading(80, glyph::shade);
    for (int row = 1; row <= 49; ++row) printAt(row, 1, shading);
    // The shade is drawn first so that the window saves it and can bring it back on closing. The
    // two centred lines then fill the window's rows 3 and 4, which opening it has blanked.
    openWindow(titleWindow);
    color(colors::normal);
    centerText(creditLine, 3);
    centerText(firstTributeLine, 4);
}

void Ui::setSpecialKey(std::optional<platform::Key> key, std::string_view name) {
    lastSpecial = key;
    keyName = name;
}

void Ui::readKey(ColorPair status) {
    // An earlier special key must not survive into this read, since a click or an ordinary key
    // sets none.
    forgetSpecialKey();
    for (;;) {
        mouseClicked = false;
        color(status);
        drawStatusLine();
        color(colors::normal);
        advanceTribute();
        // Nothing visible changes before the next tribute step or the clock's next
        // second: the passes until then go by in one wait.
        const int passes = std::min(tributePasses - tributeTick, passesToNextSecond());
        auto [event, elapsed] = console_.wait(passes);
        // For example, a tick of 900 allows a wait of at most 101 passes. If all of them go by,
        // the tick becomes 900 + 100 = 1000, and the next advanceTribute turns the line.
        tributeTick += elapsed - 1;  // this pass was counted above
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
    if (const std::optional<platform::Key> key = platform::specialKeyOf(lastKey)) {
        setSpecialKey(key, platform::keyInfo(*key).name);
    }
}

// Leaves the entry in inputResult, also when Escape ends it. escapePressed is set here but not
// reset, so a caller that tests it has to clear it beforehand.
void Ui::inputBox(int row, int col, int width, bool specialKeys, ColorPair colors, bool maskEcho) {
    inputResult.clear();
    // The block stands after the text, inside the box's `width` columns: a full
    // box shows none, so a field as wide as the box keeps the frame beside it whole.
    const auto blankBlockAfter = [&](std::size_t length) {
        if (static_cast<int>(length) < width) blanksAt(row, col + static_cast<int>(length), 1);
    };
    for (;;) {
        std::string shown = maskEcho ? std::string(inputResult.size(), '*') : inputResult;
        if (static_cast<int>(inputResult.size()) < width) shown += glyph::block;
        console_.locate(row, col);
        console_.printLine(shown);

        std::string key;
        while (key.empty()) {
            color(colors::normal);
            drawStatusLine();
            // The status line needs the normal colours, so the box's own are set again for the
            // next echo.
            color(colors);
            // The wait ends by the next second to keep the clock running. Clicks are ignored here,
            // and the tribute line stands still.
            const auto event = console_.wait(passesToNextSecond()).event;
            if (event && event->kind == platform::InputEvent::Kind::key) key = event->key;
        }

        if (lastSpecial == platform::Key::f10 && specialKeys) break;
        if (key == keys::enter) break;
        if (key == keys::backspace) {
            if (!inputResult.empty()) {
                // The old block is blanked before the text shrinks: with "AB" it stands at col +
                // 2, and the next round prints "A" and the block, which reach only col + 1. A full
                // box has no block to blank.
                blankBlockAfter(inputResult.size());
                inputResult.pop_back();
            }
            continue;
        }
        if (key == keys::escape) {
            escapePressed = true;
            break;
        }
        // Enter, Backspace and Escape are handled above this test, so a full box can still be
        // corrected or left.
        if (static_cast<int>(inputResult.size()) >= width) continue;
        if (key.size() == 2 && key[0] == '\0') {
            if (!specialKeys) continue;
            // DOS also moved the caller's column for left and right; no caller uses it.
            if (key[1] == 13) {
                setSpecialKey(std::nullopt, "ret");
            } else if (const std::optional<platform::Key> special = platform::specialKeyOf(key)) {
                setSpecialKey(special, platform::keyInfo(*special).name);
            }
            break;
        }
        if (key.size() == 1 && (key[0] == '"' || isControlByte(key[0]))) continue;
        inputResult += platform::upperCase(key);
    }
    blankBlockAfter(inputResult.size());
}

void Ui::openWindow(const WindowLayout& w) {
    const auto [top, left, bottom, right] = w.inside;
    // The frame lies one cell outside these limits, so it stays within rows 2 to 25 and columns 1
    // to 80. The check comes first, so a refused window has neither saved nor drawn anything.
    if (top < 3 || bottom > 24 || left < 2 || right > 79) {
        throw platform::Failure(platform::illegalFunctionCall,
                                "window " + std::to_string(w.number));
    }
    const platform::TextScreen& screen = console_.screen();
    // The saved area includes the frame's cells and has to be taken before the first blank is
    // printed.
    windows_.push_back({w.number, screen.save(top - 1, left - 1, bottom + 1, right + 1)});
    color(w.frame);
    for (int row = top; row <= bottom; ++row) blanksAt(row, left, right - left + 1);
    const std::string line(static_cast<std::size_t>(right - left + 1), glyph::horizontal);
    printAt(top - 1, left - 1, glyph::topLeft + line + glyph::topRight);
    printAt(bottom + 1, left - 1, glyph::bottomLeft + line + glyph::bottomRight);
    for (int row = top; row <= bottom; ++row) {
        printAt(row, left - 1, std::string(1, glyph::vertical));
        printAt(row, right + 1, std::string(1, glyph::vertical));
    }
    const std::string title = " " + std::string(w.title) + " ";
    const int frameWidth = right - left + 3;
    color({w.highlight, w.frame.bg});
    // The title is centred over the frame's full width. For the title window that is 79 - 2 + 3 =
    // 80 columns and a title of 16 with its blanks, so it starts at column 1 + 32 = 33.
    printAt(top - 1, left - 1 + (frameWidth - static_cast<int>(title.size())) / 2, title);
}

void Ui::closeWindow(int number) {
    // The search runs from the newest window, so of two with the same number the later one closes
    // first; an unknown number changes nothing. Overlapping windows should be closed in reverse
    // order, because each holds the cells as they were when it opened.
    for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) {
        if (it->number == number) {
            console_.screen().restore(it->saved);
            // A reverse iterator's base() points one element past it, so the step with next is
            // what makes erase hit the window just restored.
            windows_.erase(std::next(it).base());
            return;
        }
    }
}

}  // namespace textui
