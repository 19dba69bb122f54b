// The anchor of bench/waiting_screens.sh: what a plain curses program pays to
// show a waiting screen like FragDeck's. On an 80x50 screen of shading with a
// window in the middle it turns a spinner every 55 ms (11 passes of 5 ms),
// rewrites the clock and the free memory on the bottom line every second and a
// line under the top every 5 s, with one refresh a beat, and sleeps in poll()
// between beats. Any key ends it.
//
// With --beat-only it draws nothing but the spinner, a backspace and the frame
// in one write a beat, without curses: the least any program pays for the beat.
#define NCURSES_WIDECHAR 1
#ifndef _XOPEN_SOURCE_EXTENDED
#define _XOPEN_SOURCE_EXTENDED 1
#endif
#include <ncursesw/curses.h>
#include <poll.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <ctime>
#include <string>
#include <string_view>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto beat = std::chrono::milliseconds(55);
constexpr int beatsPerTribute = 91;  // 1001 passes of 5 ms
const wchar_t* const frames[] = {L"\u2502", L"\\", L"\u2500", L"/"};
enum Pair : short { screenPair = 1, alertPair = 2 };

void drawScreen() {
    attrset(COLOR_PAIR(screenPair));
    for (int row = 0; row < 49; ++row) {
        move(row, 0);
        for (int col = 0; col < 80; ++col) addwstr(L"\u2591");
    }
    attrset(COLOR_PAIR(alertPair));
    for (int row = 9; row <= 13; ++row) mvaddstr(row, 11, std::string(55, ' ').c_str());
    mvaddstr(11, 19, "Waiting for QuickNet master to configure");
    mvaddstr(12, 32, "[ESC] to Abort");
}

void drawStatusLine() {
    const std::time_t now = std::time(nullptr);
    char clock[16];
    std::strftime(clock, sizeof clock, "%I:%M:%S %p", std::localtime(&now));
    struct sysinfo info {};
    sysinfo(&info);
    attrset(COLOR_PAIR(screenPair));
    mvprintw(49, 0, "%s", clock);
    mvprintw(49, 14, "Available memory  %lu bytes",
             static_cast<unsigned long>(info.freeram) * info.mem_unit);
}

int beatOnly() {
    const char* const frameBytes[] = {"\b\xE2\x94\x82", "\b\\", "\b\xE2\x94\x80", "\b/"};
    auto next = Clock::now() + beat;
    for (int beats = 1;; ++beats) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now());
        pollfd in{STDIN_FILENO, POLLIN, 0};
        if (poll(&in, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0) > 0) return 0;
        next += beat;
        const std::string_view frame = frameBytes[beats % 4];
        if (write(STDOUT_FILENO, frame.data(), frame.size()) < 0) return 1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string_view(argv[1]) == "--beat-only") return beatOnly();
    std::setlocale(LC_CTYPE, "");
    initscr();
    cbreak();
    noecho();
    nodelay(stdscr, TRUE);
    curs_set(0);
    start_color();
    init_pair(screenPair, COLORS >= 16 ? 15 : COLOR_WHITE, COLOR_BLUE);
    init_pair(alertPair, COLORS >= 16 ? 15 : COLOR_WHITE, COLOR_RED);
    drawScreen();
    drawStatusLine();
    refresh();

    auto next = Clock::now() + beat;
    for (long beats = 1;; ++beats) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now());
        pollfd in{STDIN_FILENO, POLLIN, 0};
        if (poll(&in, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0) > 0 &&
            getch() != ERR)
            break;
        next += beat;
        attrset(COLOR_PAIR(alertPair));
        mvaddwstr(11, 61, frames[beats % 4]);
        if (beats % 18 == 0) drawStatusLine();
        if (beats % beatsPerTribute == 0) {
            attrset(COLOR_PAIR(screenPair));
            mvprintw(3, 10, "Thanks for DOOM (name %ld is godlike!)", beats / beatsPerTribute % 8);
        }
        refresh();
    }
    endwin();
}
