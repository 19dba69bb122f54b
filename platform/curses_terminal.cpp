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
#include "platform/key_decoder.h"
#include "platform/screen_painter.h"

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

// A string capability of the terminal as terminfo gives it; empty when it has none.
std::string capability(const char* name) {
    const char* text = tigetstr(const_cast<char*>(name));
    if (text == nullptr || text == reinterpret_cast<char*>(-1)) return {};
    return text;
}

// The control strings the painter sends, from the terminal's terminfo description.
TerminalControls terminfoControls(int colours) {
    TerminalControls c;
    c.cursorAddress = [cup = capability("cup")](int row, int col) {
        return withoutPadding(tiparm(cup.c_str(), row, col));
    };
    if (std::string hpa = capability("hpa"); !hpa.empty()) {
        c.columnAddress = [hpa = std::move(hpa)](int col) {
            return withoutPadding(tiparm(hpa.c_str(), col));
        };
    }
    c.cursorLeft = withoutPadding(capability("cub1"));
    c.carriageReturn = withoutPadding(capability("cr"));
    c.resetAttributes = withoutPadding(capability("sgr0"));
    c.blink = withoutPadding(capability("blink"));
    c.bold = withoutPadding(capability("bold"));
    // ANSI colour numbers; the older setf and setb count red and blue the other way round.
    std::string setaf = capability("setaf"), setab = capability("setab");
    const bool ansi = !setaf.empty() && !setab.empty();
    if (!ansi) {
        setaf = capability("setf");
        setab = capability("setb");
    }
    if (colours > 0 && !setaf.empty() && !setab.empty()) {
        c.colours = colours;
        for (int n = 0; n < std::min(colours, 16); ++n) {
            const int number = ansi ? n : (n & ~5) | ((n & 1) << 2) | ((n & 4) >> 2);
            c.foreground[static_cast<std::size_t>(n)] =
                withoutPadding(tiparm(setaf.c_str(), number));
            c.background[static_cast<std::size_t>(n)] =
                withoutPadding(tiparm(setab.c_str(), number));
        }
    }
    c.lastCellScrolls =
        tigetflag(const_cast<char*>("am")) > 0 && tigetflag(const_cast<char*>("xenl")) <= 0;
    c.autoMarginsOff = withoutPadding(capability("rmam"));
    c.autoMarginsOn = withoutPadding(capability("smam"));
    return c;
}

InputEvent escapeEvent() {
    return InputEvent{InputEvent::Kind::key, "\x1b", 0, 0};
}

KeyDecoder::Time monotonicNow() {
    return std::chrono::duration_cast<KeyDecoder::Time>(
        std::chrono::steady_clock::now().time_since_epoch());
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
        handToCurses();
        endwin();
        inCurses_ = false;
    }
    lentFromCurses_ = false;
}

void CursesTerminal::takeSignals() {
    // Before the first change of a terminal mode (and before ncurses starts, so
    // that it keeps its hands off them): from then on every ending signal goes
    // through a wait that puts the modes back.
    if (signalsTaken_) return;
    signalsTaken_ = true;
    installSignalHandlers();
    previousTerminate = std::set_terminate(restoreThenTerminate);
}

void CursesTerminal::startCurses() {
    selectUtf8Characters();
    takeSignals();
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
    set_escdelay(static_cast<int>(escapeDelay.count()));
    curs_set(0);
    // No typeahead checks while drawing: they cut every update into many small writes.
    typeahead(-1);
    // Only presses: one press is one click, and releases never wake the program.
    mousemask(BUTTON1_PRESSED, nullptr);
    mouseinterval(0);
    if (has_colors()) {
        start_color();
        colors_ = COLORS;
    }
    painter_ = ScreenPainter(terminfoControls(colors_));
}

void CursesTerminal::enterFullScreen(int rows) {
    rows = std::clamp(rows, 1, TextScreen::maxRows);
    if (inCurses_ && rows == rows_) {
        // Already there: the next present sends only the cells that differ from
        // what the terminal shows, with no blank frame in between.
        syncSize();
        if (!fits()) waitUntilFits();
        return;
    }
    rows_ = rows;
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
    clearTerminal();
}

void CursesTerminal::handToCurses() {
    if (painted_) {
        int row = 0, col = 0;
        getyx(curscr, row, col);
        std::string bytes;
        painter_.handBack(row, col, bytes);
        writeAll(STDOUT_FILENO, bytes);
        clearok(curscr, TRUE);
        painted_ = false;
    }
    painter_.forgetCursor();
}

void CursesTerminal::clearTerminal() {
    handToCurses();
    attrset(A_NORMAL);
    erase();
    clearok(curscr, TRUE);
    wnoutrefresh(stdscr);
    doupdate();
    painter_.setSize(LINES, COLS);
    painter_.forgetCursor();
    painter_.forgetCells();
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
    painter_.setSize(LINES, COLS);
}

bool CursesTerminal::fits() const {
    return LINES >= rows_ && COLS >= TextScreen::columns;
}

std::vector<std::string> sizeNoticeLines(int neededRows, int columns, int rows) {
    std::vector<std::string> lines{
        "The screen needs a terminal of at least 80 columns by " + std::to_string(neededRows) +
            " rows.",
        "This terminal has " + std::to_string(columns) + " columns by " + std::to_string(rows) +
            " rows.",
        "Please make the window larger, or press ESC to leave.",
    };
    if (static_cast<int>(lines.size()) > rows)
        lines.resize(static_cast<std::size_t>(std::max(rows, 0)));
    for (std::string& line : lines) {
        if (static_cast<int>(line.size()) > columns)
            line.resize(static_cast<std::size_t>(std::max(columns, 0)));
    }
    return lines;
}

void CursesTerminal::drawNotice() {
    handToCurses();
    attrset(A_NORMAL);
    erase();
    int y = 0;
    for (const std::string& line : sizeNoticeLines(rows_, COLS, LINES)) {
        mvaddstr(y++, 0, line.c_str());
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
            if (kind == OK && ch == 27 && escapeKey() == escapeEvent()) {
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
    clearTerminal();
}

void CursesTerminal::writeFrame(const std::string& bytes) {
    if (bytes.empty()) return;
    writeAll(STDOUT_FILENO, bytes);
    painted_ = true;
}

void CursesTerminal::present(TextScreen& screen) {
    if (!inCurses_) return;
    std::string bytes;
    painter_.paint(screen, bytes);
    screen.clearChanges();
    writeFrame(bytes);
}

void CursesTerminal::redrawShown() {
    clearTerminal();
    std::string bytes;
    painter_.repaint(bytes);
    writeFrame(bytes);
}

void CursesTerminal::writePlain(std::string_view cp437) {
    // Only the normal screen takes plain text; in curses mode it would land
    // among the cells of the grid.
    if (inCurses_) return;
    const std::string text = cp437ToUtf8(cp437, LineFeeds::keep);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void CursesTerminal::returnToLineStart() {
    if (inCurses_) return;
    std::fputc('\r', stdout);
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
    if (code == KEY_MOUSE) {
        MEVENT ev{};
        if (getmouse(&ev) != OK || (ev.bstate & BUTTON1_PRESSED) == 0) return std::nullopt;
        return leftPress(ev.y, ev.x);
    }
    if (code == KEY_RESIZE) {
        syncSize();
        if (!fits()) waitUntilFits();
        redrawShown();
        return std::nullopt;
    }
    const char* name = keyname(code);
    return cursesKey(code, name != nullptr ? name : "");
}

std::optional<InputEvent> CursesTerminal::escapeKey() {
    // ncurses hands over an ESC at once when more bytes follow that form no key
    // it knows (a sequence missing from the terminal description). Such a
    // sequence is dropped whole: read as ESC it would leave the main menu.
    wint_t next = 0;
    const int kind = wget_wch(stdscr, &next);
    if (kind == ERR) return escapeEvent();
    if (kind == OK && (next == '[' || next == 'O')) {
        int left = 32;  // parameter and intermediate bytes, then one final byte
        for (wint_t c = 0; left-- > 0 && wget_wch(stdscr, &c) == OK;) {
            if (next == 'O' || (c >= 0x40 && c <= 0x7E)) break;
        }
        return std::nullopt;
    }
    // ESC and a key within the ESC delay is how terminals send Alt with that key:
    // one special key, as DOS gave it, which the screens ignore.
    auto key = translate(kind, static_cast<unsigned>(next));
    if (!key) return kind == KEY_CODE_YES ? std::optional(escapeEvent()) : std::nullopt;
    // ESC then ESC, a click or a key sent as a sequence of its own (F1 is ESC O P)
    // are two keys typed quickly, not a chord.
    if (key->kind == InputEvent::Kind::click || key->key == "\x1b" || key->key.size() == 2) {
        pendingKeys_.push_back(std::move(*key));
        return escapeEvent();
    }
    return altChord(*key);
}

Waited CursesTerminal::waitInput(std::chrono::milliseconds timeout) {
    const auto start = std::chrono::steady_clock::now();
    const Deadline deadline = start + timeout;
    Waited waited;
    waited.event = inCurses_ ? waitCurses(deadline) : waitPlain(deadline);
    waited.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    return waited;
}

std::optional<InputEvent> CursesTerminal::waitCurses(Deadline deadline) {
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

Waited CursesTerminal::waitInputOrReadable(std::chrono::milliseconds timeout, int fd) {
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
    takeSignals();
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
        throwIfSignalled();
        plainKeys_.expire(monotonicNow(), pendingKeys_);
        if (!pendingKeys_.empty()) {
            InputEvent e = std::move(pendingKeys_.front());
            pendingKeys_.pop_front();
            return e;
        }
        int ms = millisecondsUntil(deadline);
        if (ms == 0) return std::nullopt;
        // Held bytes (an ESC that may begin a sequence) are settled when their delay is up.
        if (const auto due = plainKeys_.due()) {
            ms = std::clamp(static_cast<int>((*due - monotonicNow()).count()), 0, ms);
        }
        pollfd fds[2] = {{wakePipe[0], POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        const int ready = ::poll(fds, inputGone_ ? 1 : 2, ms);
        if (ready < 0 && errno != EINTR) inputGone_ = true;
        if (ready <= 0 || inputGone_) continue;
        if ((fds[1].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) == 0) continue;
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n > 0) {
            plainKeys_.feed(std::string_view(buffer, static_cast<std::size_t>(n)), monotonicNow(),
                            pendingKeys_);
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            inputGone_ = true;
        }
    }
}

void CursesTerminal::suspend() {
    if (!inCurses_) return;
    def_prog_mode();
    handToCurses();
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
    plainKeys_.clear();
    syncSize();
    if (!fits()) waitUntilFits();
    redrawShown();
}

}  // namespace platform
