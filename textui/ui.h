// The text screen layer: centred text, frames, the key reader with its live
// status and tribute lines, the one-line input box, the pace of the waiting
// screens and their spinner (pacing.h), framed windows, and the values these
// helpers leave for the screens to read.
//
// One `Ui` serves one run of FragDeck; a restart builds a new one.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/environment.h"
#include "platform/keys.h"
#include "platform/text_screen.h"
#include "textui/layout.h"
#include "textui/pacing.h"

namespace textui {

inline constexpr std::string_view displayName = "FragDeck v2.01";

// The characters of the screen design, in the PC character set.
namespace glyph {
inline constexpr char shade = '\xB0';       // ░
inline constexpr char block = '\xDB';       // █, the input cursor
inline constexpr char mark = '\xFE';        // ■
inline constexpr char horizontal = '\xC4';  // ─
inline constexpr char vertical = '\xB3';    // │
inline constexpr char topLeft = '\xDA', topRight = '\xBF', bottomLeft = '\xC0',
                      bottomRight = '\xD9';
inline constexpr char teeLeft = '\xB4', teeRight = '\xC3';  // ┤ ├
}  // namespace glyph

// Ordinary keys in their DOS form.
namespace keys {
inline constexpr std::string_view enter = "\r", escape = "\x1b", backspace = "\b", space = " ";
inline constexpr std::string_view ctrlP = "\x10", ctrlT = "\x14", ctrlW = "\x17";
}  // namespace keys

class Ui {
public:
    Ui(platform::Console& console, platform::Clock& clock, const platform::Environment& env,
       std::vector<std::string> tributeNames);

    // Prints the text centred on the row and ends the line (halves go to the even column).
    void centerText(std::string_view text, int row);
    // Clears columns left..right-1 of rows top..bottom and frames them (the frame
    // takes row top-1, row bottom+1, column left-1 and column right), with an
    // optional title.
    void drawBox(const Box& box, std::string_view title, ColorPair colors);
    // Draws a layout's texts in order, and its frames white on blue.
    void draw(std::span<const PlacedText> texts);
    void draw(std::span<const Panel> panels);
    void draw(const CenteredLine& line);
    void draw(std::span<const CenteredLine> lines);
    // The backdrop of the main menu and the configuration screen: the shade, the
    // title window, the credit line and the first tribute line.
    void drawBackdrop();
    // Waits for a key or a left click, keeping the status (in `status`) and tribute lines alive.
    void readKey(ColorPair status);
    // One-line entry; `specialKeys` ends it on special keys; `maskEcho` shows "*" per character.
    // The cursor block stands after the text; a full box shows none, so the box
    // never writes past its `width` columns.
    // Every typed text ends up in a quoted field of a data file or in a command
    // line, neither of which can carry a double quote or a control byte, so the
    // box does not take them.
    void inputBox(int row, int col, int width, bool specialKeys, ColorPair colors,
                  bool maskEcho = false);
    // The memory, clock and date line of row 50.
    void drawStatusLine();
    // Counts one polling pass; every 1001st shows the next tribute name on row 4.
    void advanceTribute();
    // The tribute line for a name (the text before the name names the game's makers).
    static std::string tributeLine(std::string_view name);
    // The first form of row 4, before the rotation begins.
    static constexpr std::string_view firstTributeLine =
        "DOOM is a game by id Software, with thanks to its makers";
    static constexpr std::string_view creditLine =
        "A front end for DOOM: single player, QuickNet and QuickModem games";

    // Framed windows: opening one saves the cells it covers, closing it puts them back.
    void openWindow(const WindowLayout& window);
    void closeWindow(int number);

    // Shorthands for the console.
    void color(ColorPair pair) { console_.color(pair.fg, pair.bg); }
    void printAt(int row, int col, std::string_view text);
    void blanksAt(int row, int col, int count);
    platform::Console& console() { return console_; }

    // Forgets the last key, so that the tests after it see none.
    void forgetKey() {
        lastKey.clear();
        forgetSpecialKey();
    }
    // Forgets only the special key that ended the last read.
    void forgetSpecialKey() {
        keyName.clear();
        lastSpecial.reset();
    }

    // The shared values the screens read after a helper returns. `lastSpecial`
    // is the special key that ended the last read, which the screens dispatch
    // on; `keyName` names it as the design's helpers leave it ("ret" for the
    // one code of the input box outside the key table, with no `lastSpecial`).
    std::string keyName;
    std::optional<platform::Key> lastSpecial;
    std::string lastKey;
    bool mouseClicked = false;
    int mouseRow = 0;
    int mouseCol = 0;
    std::string inputResult;
    bool escapePressed = false;
    int tributeTick = 0;
    int tributeIndex = 1;
    int spinnerIndex = 1;

private:
    // Sets `lastSpecial` and its name `keyName` together.
    void setSpecialKey(std::optional<platform::Key> key, std::string_view name);
    // Polling passes until the status line's clock shows the next second.
    int passesToNextSecond();

    struct OpenWindow {
        int number;
        platform::TextScreen::Area saved;
    };

    struct StatusTexts {
        std::uint64_t memory = 0;
        std::string memoryText;
        std::string time;
        std::string clockText;
    };

    platform::Console& console_;
    platform::Clock& clock_;
    const platform::Environment& env_;
    std::vector<std::string> tributeNames_;
    std::vector<OpenWindow> windows_;
    StatusTexts status_;
};

// The column at which `length` characters stand centred: 40 - length / 2, halves to even.
int centerColumn(std::size_t length);
// The name of a special key's scan code ("f5", "up", ...); empty when it has none.
std::string_view specialKeyName(char scanCode);
// Whether a byte is a control byte (0 to 31, 127): a terminal acts on it, a text
// file takes it for a line end.
bool isControlByte(char c);
// The text without its control bytes, nor the C1 controls (U+0080 to U+009F) a
// terminal would act on, whether written in UTF-8 or as single bytes; the bytes
// of every other UTF-8 character stay.
std::string withoutControlBytes(std::string_view text);
// At most the first `width` characters of a text: a value cut to its field.
std::string_view clipped(std::string_view text, std::size_t width);
// A file name cut to `width` characters so that its end stays visible: the first
// part, "~", the last part and the extension ("A_VERY_LON~_AND_MORE.WAD"). A name
// that fits is returned as it stands.
std::string shortenedName(std::string_view name, std::size_t width);
// The clock of the status line for a time hh:mm:ss (" 1:05:09 PM", "09:05:00 AM").
std::string statusClock(std::string_view time);

}  // namespace textui
