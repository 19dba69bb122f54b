#define NCURSES_WIDECHAR 1
#ifndef _XOPEN_SOURCE_EXTENDED
#define _XOPEN_SOURCE_EXTENDED 1
#endif
#include "platform/curses_terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <ncursesw/curses.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <utility>

#include "platform/cp437.h"
#include "platform/failure.h"

namespace platform {

namespace {

// Signals that end the program. The handler only records the signal and wakes
// the input wait through a pipe; the wait restores the terminal and unwinds.
volatile std::sig_atomic_t caughtSignal = 0;
int wakePipe[2] = {-1, -1};

extern "C" void onEndingSignal(int signo) {
    const int savedErrno = errno;
    caughtSignal = signo;
    if (wakePipe[1] >= 0) {
        const ssize_t ignored = ::write(wakePipe[1], "!", 1);
        (void)ignored;
    }
    errno = savedErrno;
}

CursesTerminal* activeTerminal = nullptr;
std::terminate_handler previousTerminate = nullptr;

[[noreturn]] void restoreThenTerminate() {
    if (activeTerminal != nullptr) activeTerminal->restore();
    if (previousTerminate != nullptr) previousTerminate();
    std::abort();
}

void installSignalHandlers() {
    if (wakePipe[0] < 0 && ::pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        wakePipe[0] = wakePipe[1] = -1;
    }
    struct sigaction sa {};
    sa.sa_handler = onEndingSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART: the wait must see EINTR
    for (const int s : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(s, &sa, nullptr);
}

// ncursesw needs a UTF-8 character type to draw the glyphs. Only LC_CTYPE is
// taken from the environment: LC_ALL would also change the decimal point of
// printf-style number formatting.
void selectUtf8Characters() {
    std::setlocale(LC_CTYPE, "");
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
}

void writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// DOS colour number (0-7) to ANSI colour number: DOS has blue at 1 and red at 4.
constexpr std::array<short, 8> ansiOf{0, 4, 2, 6, 1, 5, 3, 7};

InputEvent keyEvent(std::string key) {
    return InputEvent{InputEvent::Kind::key, std::move(key), 0, 0};
}

// A character typed as Unicode, in its DOS form.
std::optional<InputEvent> characterKey(char32_t ch) {
    switch (ch) {
        case 27:
            return keyEvent("\x1b");
        case 8:
        case 127:
            return keyEvent("\b");
        case '\r':
        case '\n':
            return keyEvent("\r");
        case 0:
            return std::nullopt;  // would read as the start of a special key
        default:
            break;
    }
    if (ch < 0x80) return keyEvent(std::string(1, static_cast<char>(ch)));
    if (const auto b = unicodeToCp437(ch)) return keyEvent(std::string(1, static_cast<char>(*b)));
    return std::nullopt;
}

// The escape sequences of common terminals, for input read outside curses mode.
struct Sequence {
    std::string_view text;  // after the ESC
    char scanCode;
};
// clang-format off
constexpr std::array<Sequence, 36> sequences{{
    {"[A", scan::up},       {"[B", scan::down},      {"[C", scan::right},    {"[D", scan::left},
    {"OA", scan::up},       {"OB", scan::down},      {"OC", scan::right},    {"OD", scan::left},
    {"[H", scan::home},     {"[F", scan::end},       {"OH", scan::home},     {"OF", scan::end},
    {"[1~", scan::home},    {"[4~", scan::end},      {"[7~", scan::home},    {"[8~", scan::end},
    {"[2~", scan::insert},  {"[3~", scan::del},      {"[5~", scan::pageUp},  {"[6~", scan::pageDown},
    {"OP", scan::f1},       {"OQ", scan::f2},        {"OR", scan::f3},       {"OS", scan::f4},
    {"[11~", scan::f1},     {"[12~", scan::f2},      {"[13~", scan::f3},     {"[14~", scan::f4},
    {"[[A", scan::f1},      {"[[B", scan::f2},       {"[15~", scan::f5},     {"[17~", scan::f6},
    {"[18~", scan::f7},     {"[19~", scan::f8},      {"[20~", scan::f9},     {"[21~", scan::f10},
}};
// clang-format on

// Splits bytes read from a terminal in its normal modes into keys.
void parsePlainInput(std::string_view in, std::deque<InputEvent>& out) {
    std::size_t i = 0;
    while (i < in.size()) {
        const auto b = static_cast<unsigned char>(in[i]);
        if (b == 27 && i + 1 < in.size() && (in[i + 1] == '[' || in[i + 1] == 'O')) {
            // A sequence ends at its final byte (0x40-0x7E) after the introducer.
            std::size_t end = i + 2;
            if (in[i + 1] == '[') {
                if (end < in.size() && in[end] == '[') ++end;  // Linux console F1-F5
                while (end < in.size() && (in[end] < 0x40 || in[end] > 0x7E)) ++end;
            }
            if (end >= in.size()) break;  // cut off: drop the rest
            const std::string_view seq = in.substr(i + 1, end - i);
            for (const auto& s : sequences) {
                if (s.text == seq) out.push_back(keyEvent(specialKey(s.scanCode)));
            }
            i = end + 1;
            continue;
        }
        if (b < 0x80) {
            if (auto e = characterKey(b)) out.push_back(std::move(*e));
            ++i;
            continue;
        }
        // UTF-8: a lead byte and its continuation bytes; malformed bytes are dropped.
        const std::size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        char32_t ch = length == 4 ? b & 0x07u : length == 3 ? b & 0x0Fu : b & 0x1Fu;
        bool valid = length > 1 && i + length <= in.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto c = static_cast<unsigned char>(in[i + k]);
            valid = (c & 0xC0) == 0x80;
            ch = (ch << 6) | (c & 0x3Fu);
        }
        if (valid) {
            if (auto e = characterKey(ch)) out.push_back(std::move(*e));
            i += length;
        } else {
            ++i;
        }
    }
}

int millisecondsUntil(std::chrono::steady_clock::time_point deadline) {
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return 0;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

}  // namespace

CursesTerminal::CursesTerminal() {
    activeTerminal = this;
}

CursesTerminal::~CursesTerminal() {
    restore();
    if (activeTerminal == this) activeTerminal = nullptr;
}

void CursesTerminal::restore() {
    if (inCurses_) {
        endwin();
        inCurses_ = false;
    }
    lentFromCurses_ = false;
}

void CursesTerminal::startCurses() {
    selectUtf8Characters();
    // Installed before the screen starts, so that ncurses keeps its hands off them.
    installSignalHandlers();
    static const bool hooked = [] {
        previousTerminate = std::set_terminate(restoreThenTerminate);
        return true;
    }();
    (void)hooked;
    if (newterm(nullptr, stdout, stdin) == nullptr) {
        const char* term = std::getenv("TERM");
        std::fprintf(stderr, "Cannot use this terminal (TERM=%s) for the full screen.\n",
                     term != nullptr ? term : "");
        throw ExitSignal{1};
    }
    started_ = true;
    inCurses_ = true;
    const char* cup = tigetstr(const_cast<char*>("cup"));
    if (cup == nullptr || cup == reinterpret_cast<char*>(-1)) {
        restore();
        const char* term = std::getenv("TERM");
        std::fprintf(stderr,
                     "This terminal (TERM=%s) cannot place the cursor; a full-screen "
                     "terminal is needed.\n",
                     term != nullptr ? term : "");
        throw ExitSignal{1};
    }
    cbreak();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    intrflush(stdscr, FALSE);
    nodelay(stdscr, TRUE);
    // ESC must count as a key at once, not after a second of waiting for a sequence.
    set_escdelay(25);
    curs_set(0);
    // Only presses: one press is one click, and releases never wake the program.
    mousemask(BUTTON1_PRESSED, nullptr);
    mouseinterval(0);
    if (has_colors()) {
        start_color();
        colors_ = COLORS;
    }
}

void CursesTerminal::enterFullScreen(int rows) {
    rows_ = std::clamp(rows, 1, TextScreen::maxRows);
    const bool wasInCurses = inCurses_;
    if (!started_) {
        startCurses();
    } else if (!inCurses_) {
        reset_prog_mode();
        inCurses_ = true;
    }
    lentFromCurses_ = false;
    mayHaveInput_ = true;
    syncSize();
    if (!fits()) {
        // The xterm window operation; terminals that refuse it leave the notice up.
        fflush(stdout);
        writeAll(STDOUT_FILENO, "\x1b[8;" + std::to_string(rows_) + ";80t");
        waitUntilFits();
    }
    erase();
    // Coming back from the normal screen nothing of ours is on the terminal;
    // staying in curses mode the next update sends only what differs.
    if (!wasInCurses) clearok(curscr, TRUE);
    shownRows_ = 0;
    redrawAll_ = true;
    wnoutrefresh(stdscr);
    doupdate();
}

void CursesTerminal::leaveFullScreen() {
    restore();
}

void CursesTerminal::syncSize() {
    // A resize while curses mode was off reaches ncurses only with the next key
    // read; the size is asked of the terminal directly so the check is right now.
    struct winsize ws {};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0 &&
        (ws.ws_row != LINES || ws.ws_col != COLS)) {
        resizeterm(ws.ws_row, ws.ws_col);
    }
}

bool CursesTerminal::fits() const {
    return LINES >= rows_ && COLS >= TextScreen::columns;
}

void CursesTerminal::drawNotice() {
    attrset(A_NORMAL);
    erase();
    const std::string lines[] = {
        "The screen needs a terminal of at least 80 columns by " + std::to_string(rows_) + " rows.",
        "This terminal has " + std::to_string(COLS) + " columns by " + std::to_string(LINES) +
            " rows.",
        "Please make the window larger, or press ESC to leave.",
    };
    int y = 0;
    for (const auto& line : lines) {
        if (y >= LINES) break;
        mvaddnstr(y, 0, line.c_str(), COLS);
        y += 1;
    }
    wnoutrefresh(stdscr);
    doupdate();
}

void CursesTerminal::waitUntilFits() {
    while (!fits()) {
        drawNotice();
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wakePipe[0], POLLIN, 0}};
        for (;;) {
            throwIfSignalled();
            wint_t ch = 0;
            const int kind = wget_wch(stdscr, &ch);
            if (kind == KEY_CODE_YES && ch == KEY_RESIZE) break;
            if (kind == OK && ch == 27 && escapeKey()) {
                restore();
                std::printf(
                    "The terminal is too small: at least 80 columns by %d rows are needed.\n",
                    rows_);
                std::fflush(stdout);
                throw ExitSignal{1};
            }
            if (kind != ERR) continue;
            if (::poll(inputGone_ ? fds + 1 : fds, inputGone_ ? 1 : 2, -1) < 0 && errno != EINTR) {
                inputGone_ = true;
            }
            if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) inputGone_ = true;
        }
        syncSize();
    }
    pendingKeys_.clear();  // keys pressed at the notice were not meant for the program
    attrset(A_NORMAL);
    erase();
    clearok(curscr, TRUE);
}

int CursesTerminal::pairFor(int fg, int bg) {
    if (colors_ == 0) return 0;
    const auto key = static_cast<std::size_t>(fg * 16 + bg);
    if (pairs_[key] != 0) return pairs_[key];
    if (nextPair_ < COLOR_PAIRS &&
        init_pair(nextPair_, static_cast<short>(fg), static_cast<short>(bg)) == OK) {
        pairs_[key] = nextPair_++;
        return pairs_[key];
    }
    // Out of pairs (only on terminals with very few): keep the background at least.
    for (int f = 0; f < 16; ++f) {
        const short p = pairs_[static_cast<std::size_t>(f * 16 + bg)];
        if (p != 0) return p;
    }
    return 0;
}

void CursesTerminal::drawRow(int row) {
    const int width = std::min(TextScreen::columns, getmaxx(stdscr));
    cchar_t cells[TextScreen::columns];
    for (int col = 0; col < width; ++col) {
        const Cell& c = shown_[static_cast<std::size_t>((row - 1) * TextScreen::columns + col)];
        attr_t attrs = A_NORMAL;
        int fg = c.fg & 31;
        if (fg >= 16) {
            attrs |= A_BLINK;
            fg -= 16;
        }
        int bg = c.bg & 15;
        int termFg = ansiOf[static_cast<std::size_t>(fg & 7)];
        int termBg = ansiOf[static_cast<std::size_t>(bg & 7)];
        if (colors_ >= 16) {
            termFg += fg & 8;
            termBg += bg & 8;
        } else if (fg >= 8) {
            attrs |= A_BOLD;  // eight-colour terminals show bright foregrounds as bold
        }
        const wchar_t text[2] = {static_cast<wchar_t>(cp437ToUnicode(c.ch)), L'\0'};
        setcchar(&cells[col], text, attrs, static_cast<short>(pairFor(termFg, termBg)), nullptr);
    }
    mvadd_wchnstr(row - 1, 0, cells, width);
}

void CursesTerminal::present(TextScreen& screen) {
    if (!inCurses_) return;
    const int rows = std::min(screen.rows(), TextScreen::maxRows);
    const int visible = std::min(rows, getmaxy(stdscr));
    bool drew = false;
    for (int row = 1; row <= rows; ++row) {
        if (!redrawAll_ && !screen.rowChanged(row)) continue;
        bool same = !redrawAll_ && row <= shownRows_;
        for (int col = 1; col <= TextScreen::columns; ++col) {
            Cell& s = shown_[static_cast<std::size_t>((row - 1) * TextScreen::columns + col - 1)];
            const Cell& c = screen.cell(row, col);
            if (!(s == c)) {
                s = c;
                same = false;
            }
        }
        // Rows marked changed with the same content (the status line redrawn on
        // every pass) cost nothing and send nothing.
        if (same || row > visible) continue;
        drawRow(row);
        drew = true;
    }
    shownRows_ = rows;
    redrawAll_ = false;
    screen.clearChanges();
    if (drew) {
        wnoutrefresh(stdscr);
        doupdate();
    }
}

void CursesTerminal::redrawShown() {
    erase();
    clearok(curscr, TRUE);
    const int visible = std::min(shownRows_, getmaxy(stdscr));
    for (int row = 1; row <= visible; ++row) drawRow(row);
    wnoutrefresh(stdscr);
    doupdate();
}

void CursesTerminal::writePlain(std::string_view cp437) {
    // Only the normal screen takes plain text; in curses mode it would land
    // among the cells of the grid.
    if (inCurses_) return;
    const std::string text = cp437ToUtf8(cp437, LineFeeds::keep);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void CursesTerminal::throwIfSignalled() {
    const int signo = caughtSignal;
    if (signo == 0) return;
    restore();
    throw ExitSignal{128 + signo};
}

std::optional<InputEvent> CursesTerminal::translate(int kind, unsigned ch) {
    if (kind == OK) return characterKey(static_cast<char32_t>(ch));
    const int code = static_cast<int>(ch);
    if (code >= KEY_F(1) && code <= KEY_F(10)) {
        return keyEvent(specialKey(static_cast<char>(scan::f1 + (code - KEY_F(1)))));
    }
    // The keypad's keys and their DOS scan codes (A1, C1, A3, C3: the keypad corners).
    static constexpr std::array<std::pair<int, char>, 14> specialKeys{{
        {KEY_UP, scan::up},
        {KEY_DOWN, scan::down},
        {KEY_LEFT, scan::left},
        {KEY_RIGHT, scan::right},
        {KEY_HOME, scan::home},
        {KEY_A1, scan::home},
        {KEY_END, scan::end},
        {KEY_C1, scan::end},
        {KEY_PPAGE, scan::pageUp},
        {KEY_A3, scan::pageUp},
        {KEY_NPAGE, scan::pageDown},
        {KEY_C3, scan::pageDown},
        {KEY_IC, scan::insert},
        {KEY_DC, scan::del},
    }};
    for (const auto& [curses, scanCode] : specialKeys) {
        if (code == curses) return keyEvent(specialKey(scanCode));
    }
    switch (code) {
        case KEY_BACKSPACE:
            return keyEvent("\b");
        case KEY_ENTER:
            return keyEvent("\r");
        case KEY_MOUSE: {
            MEVENT ev{};
            if (getmouse(&ev) != OK || (ev.bstate & BUTTON1_PRESSED) == 0) return std::nullopt;
            // The pointer is confined to rows 1-49 so that it never covers the
            // status line: a press there, or right of the grid, is not reported.
            if (ev.y + 1 > TextScreen::maxRows - 1 || ev.x + 1 > TextScreen::columns) {
                return std::nullopt;
            }
            return InputEvent{InputEvent::Kind::click, {}, ev.y + 1, ev.x + 1};
        }
        case KEY_RESIZE:
            syncSize();
            if (!fits()) waitUntilFits();
            redrawShown();
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

std::optional<InputEvent> CursesTerminal::escapeKey() {
    // ncurses hands over an ESC at once when more bytes follow that form no key
    // it knows (a sequence missing from the terminal description). Such a
    // sequence is dropped whole: read as ESC it would leave the main menu.
    wint_t next = 0;
    const int kind = wget_wch(stdscr, &next);
    if (kind == ERR) return keyEvent("\x1b");
    if (kind == OK && (next == '[' || next == 'O')) {
        int left = 32;  // parameter and intermediate bytes, then one final byte
        for (wint_t c = 0; left-- > 0 && wget_wch(stdscr, &c) == OK;) {
            if (next == 'O' || (c >= 0x40 && c <= 0x7E)) break;
        }
        return std::nullopt;
    }
    // ESC and then another key (typed ahead, or ALT with a key): both count.
    if (auto e = translate(kind, static_cast<unsigned>(next)))
        pendingKeys_.push_back(std::move(*e));
    return keyEvent("\x1b");
}

std::optional<InputEvent> CursesTerminal::waitInput(std::chrono::milliseconds timeout) {
    const Deadline deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        throwIfSignalled();
        if (!inCurses_) return waitPlain(deadline);
        if (!pendingKeys_.empty()) {
            InputEvent e = std::move(pendingKeys_.front());
            pendingKeys_.pop_front();
            return e;
        }
        if (mayHaveInput_) {
            wint_t ch = 0;
            const int kind = wget_wch(stdscr, &ch);
            if (kind == OK && ch == 27) {
                if (auto e = escapeKey()) return e;
                continue;
            }
            if (kind != ERR) {
                if (auto e = translate(kind, static_cast<unsigned>(ch))) return e;
                continue;
            }
            mayHaveInput_ = false;
        }
        const int ms = millisecondsUntil(deadline);
        if (ms == 0) return std::nullopt;
        pollfd fds[3] = {
            {wakePipe[0], POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}, {watchedFd_, POLLIN, 0}};
        // The watched descriptor stands last; with the terminal gone it takes stdin's place.
        if (inputGone_) fds[1] = fds[2];
        const nfds_t count = (inputGone_ ? 1 : 2) + (watchedFd_ >= 0 ? 1 : 0);
        const int ready = ::poll(fds, count, ms);
        if (ready > 0 && watchedFd_ >= 0 && fds[count - 1].revents != 0) return std::nullopt;
        if (ready < 0) {
            if (errno != EINTR) inputGone_ = true;
            mayHaveInput_ = true;  // a resize arrives as a signal and then as a key
        } else if (!inputGone_ && (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
            inputGone_ = true;  // keep waiting for time only: never spin on a dead terminal
        } else if (!inputGone_ && (fds[1].revents & POLLIN) != 0) {
            mayHaveInput_ = true;
        }
    }
}

std::optional<InputEvent> CursesTerminal::waitInputOrReadable(std::chrono::milliseconds timeout,
                                                              int fd) {
    watchedFd_ = fd;
    struct Unwatch {
        int& fd;
        ~Unwatch() { fd = -1; }
    } unwatch{watchedFd_};
    return waitInput(timeout);
}

std::optional<InputEvent> CursesTerminal::waitPlain(Deadline deadline) {
    // Outside curses mode (the normal screen) keys are read with the terminal's
    // line editing and echo off for the time of the wait only.
    termios saved{};
    const bool tty = ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (tty) {
        termios raw = saved;
        raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        raw.c_cc[VMIN] = 0;
        raw.c_cc[VTIME] = 0;
        ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    }
    struct RestoreModes {
        bool tty;
        const termios& saved;
        ~RestoreModes() {
            if (tty) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        }
    } restoreModes{tty, saved};

    for (;;) {
        if (!pendingKeys_.empty()) {
            InputEvent e = std::move(pendingKeys_.front());
            pendingKeys_.pop_front();
            return e;
        }
        throwIfSignalled();
        const int ms = millisecondsUntil(deadline);
        pollfd fds[2] = {{wakePipe[0], POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        const int ready = ::poll(fds, inputGone_ ? 1 : 2, ms);
        if (ready < 0 && errno != EINTR) inputGone_ = true;
        if (ready <= 0 && ms == 0) return std::nullopt;
        if (ready <= 0 || inputGone_) continue;
        if ((fds[1].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) == 0) continue;
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n > 0) {
            parsePlainInput(std::string_view(buffer, static_cast<std::size_t>(n)), pendingKeys_);
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            inputGone_ = true;
        }
    }
}

void CursesTerminal::suspend() {
    if (!inCurses_) return;
    def_prog_mode();
    endwin();
    inCurses_ = false;
    lentFromCurses_ = true;
}

void CursesTerminal::resume() {
    if (!lentFromCurses_) return;
    lentFromCurses_ = false;
    reset_prog_mode();
    inCurses_ = true;
    // Keys typed for the other program are not ours.
    flushinp();
    pendingKeys_.clear();
    syncSize();
    if (!fits()) waitUntilFits();
    redrawShown();
}

}  // namespace platform
