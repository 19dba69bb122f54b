#define NCURSES_WIDECHAR 1
#ifndef _XOPEN_SOURCE_EXTENDED
#define _XOPEN_SOURCE_EXTENDED 1
#endif
#include "platform/curses_terminal.h"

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
#include "platform/terminal_guard.h"

namespace platform {

namespace {

CursesTerminal* activeTerminal = nullptr;
std::terminate_handler previousTerminate = nullptr;

[[noreturn]] void restoreThenTerminate() {
    if (activeTerminal != nullptr) activeTerminal->restore();
    if (previousTerminate != nullptr) previousTerminate();
    std::abort();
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

// A capability of the terminal's description without its padding ("$<5>");
// empty when the terminal has none.
std::string capability(const char* name) {
    const char* value = tigetstr(const_cast<char*>(name));
    if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
    std::string text;
    for (std::string_view rest = value; !rest.empty();) {
        if (rest.starts_with("$<")) {
            const auto close = rest.find('>');
            if (close != std::string_view::npos) {
                rest.remove_prefix(close + 1);
                continue;
            }
        }
        text += rest.front();
        rest.remove_prefix(1);
    }
    return text;
}

// The control strings the painter sends, from the terminal's terminfo description.
TerminalControls terminfoControls(int colours) {
    TerminalControls c;
    c.cursorAddress = [cup = capability("cup")](int row, int col) {
        return std::string(tiparm(cup.c_str(), row, col));
    };
    if (std::string hpa = capability("hpa"); !hpa.empty()) {
        c.columnAddress = [hpa = std::move(hpa)](int col) {
            return std::string(tiparm(hpa.c_str(), col));
        };
    }
    c.cursorLeft = capability("cub1");
    c.carriageReturn = capability("cr");
    c.resetAttributes = capability("sgr0");
    c.blink = capability("blink");
    c.bold = capability("bold");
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
            c.foreground[static_cast<std::size_t>(n)] = tiparm(setaf.c_str(), number);
            c.background[static_cast<std::size_t>(n)] = tiparm(setab.c_str(), number);
        }
    }
    c.lastCellScrolls =
        tigetflag(const_cast<char*>("am")) > 0 && tigetflag(const_cast<char*>("xenl")) <= 0;
    c.autoMarginsOff = capability("rmam");
    c.autoMarginsOn = capability("smam");
    return c;
}

// What leaves the full screen on this terminal, as endwin would: mouse reports
// off, the colours and the cursor back, the normal screen. Prepared while all is
// well, for a crash to write.
std::string fullScreenReset() {
    const char* mouse = tigetstr(const_cast<char*>("XM"));
    std::string reset = mouse != nullptr && mouse != reinterpret_cast<char*>(-1)
                            ? std::string(tiparm(mouse, 0))
                            : std::string("\x1b[?1000l");
    for (const char* name : {"op", "sgr0", "cnorm", "rmcup"}) reset += capability(name);
    return reset;
}

// On the normal screen keys are read with the terminal's line editing and echo
// off, for the time of a wait only; reads return as soon as a byte is there.
class PlainKeyModes {
public:
    explicit PlainKeyModes(bool wanted) {
        active_ = wanted && ::tcgetattr(STDIN_FILENO, &found_) == 0;
        if (!active_) return;
        termios keys = found_;
        keys.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        keys.c_cc[VMIN] = 1;
        keys.c_cc[VTIME] = 0;
        ::tcsetattr(STDIN_FILENO, TCSANOW, &keys);
    }
    ~PlainKeyModes() {
        if (active_) ::tcsetattr(STDIN_FILENO, TCSANOW, &found_);
    }
    PlainKeyModes(const PlainKeyModes&) = delete;
    PlainKeyModes& operator=(const PlainKeyModes&) = delete;

private:
    bool active_ = false;
    termios found_{};
};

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

CursesTerminal::CursesTerminal(InputEnd onInputEnd) : onInputEnd_(onInputEnd) {
    activeTerminal = this;
}

CursesTerminal::~CursesTerminal() {
    restore();
    if (activeTerminal == this) activeTerminal = nullptr;
}

void CursesTerminal::restore() {
    if (inCurses_) {
        const terminal_guard::HeldSignals held;
        handToCurses();
        endwin();
        inCurses_ = false;
        terminal_guard::markFullScreen(false);
    }
    lentFromCurses_ = false;
    // The modes as the program found them, whatever ran in between.
    if (terminal_guard::installed()) terminal_guard::restoreModes();
}

void CursesTerminal::takeSignals() {
    // Before the first change of a terminal mode (and before ncurses starts, so
    // that it keeps its hands off them): from then on every ending signal goes
    // through a wait that puts the modes back, and a crash puts them back itself.
    if (signalsTaken_) return;
    signalsTaken_ = true;
    terminal_guard::install();
    previousTerminate = std::set_terminate(restoreThenTerminate);
}

void CursesTerminal::startCurses() {
    selectUtf8Characters();
    takeSignals();
    const terminal_guard::HeldSignals held;
    terminal_guard::markFullScreen(true);
    if (newterm(nullptr, stdout, stdin) == nullptr) {
        terminal_guard::markFullScreen(false);
        const char* term = std::getenv("TERM");
        std::fprintf(stderr, "Cannot use this terminal (TERM=%s) for the full screen.\n",
                     term != nullptr ? term : "");
        throw ExitSignal{1};
    }
    started_ = true;
    inCurses_ = true;
    terminal_guard::prepareFullScreenReset(fullScreenReset());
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
    // ncurses only draws: the keys are read and decoded by us, as on the normal
    // screen, so its keypad stays off.
    cbreak();
    noecho();
    nonl();
    curs_set(0);
    // No typeahead checks while drawing: they cut every update into many small writes.
    typeahead(-1);
    // Only presses: one press is one click, and releases never wake the program.
    mousemask(BUTTON1_PRESSED, nullptr);
    int colors = 0;  // none without colour support
    if (has_colors()) {
        start_color();
        colors = COLORS;
    }
    painter_ = ScreenPainter(terminfoControls(colors));
}

void CursesTerminal::enterFullScreen(int rows) {
    rows = std::clamp(rows, 1, TextScreen::maxRows);
    // The size is taken afresh below; a resize seen before needs no redraw of its own.
    terminal_guard::takeResize();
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
        switchIntoCurses();
    }
    lentFromCurses_ = false;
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
    // ncurses reads no keys and takes no resize signal (ours stands first): the
    // size is asked of the terminal directly, so the check is right now.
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
    // Only a resize, ESC or the end of the input answer the notice; a serial
    // line's bytes wait until the screen is back.
    const int watched = std::exchange(watchedFd_, -1);
    while (!fits()) {
        drawNotice();
        for (Woke woke = Woke::input; woke != Woke::resized;) {
            woke = await(Deadline::max());
            if (woke == Woke::ended) endAsOnHangUp();
            for (const InputEvent& e : pendingKeys_) {
                if (e.kind != InputEvent::Kind::key || e.key != "\x1b") continue;
                restore();
                std::printf(
                    "The terminal is too small: at least 80 columns by %d rows are needed.\n",
                    rows_);
                std::fflush(stdout);
                throw ExitSignal{1};
            }
            pendingKeys_.clear();  // keys pressed at the notice were not meant for the program
        }
        syncSize();
    }
    watchedFd_ = watched;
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
    const int signo = terminal_guard::endingSignal();
    if (signo == 0) return;
    restore();
    throw ExitSignal{128 + signo};
}

void CursesTerminal::endAsOnHangUp() {
    restore();
    throw ExitSignal{128 + SIGHUP};
}

Waited CursesTerminal::waitInput(std::chrono::milliseconds timeout) {
    const auto start = std::chrono::steady_clock::now();
    takeSignals();
    Waited waited;
    {
        const PlainKeyModes modes(!inCurses_);
        waited.event = nextEvent(start + timeout);
    }
    waited.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    return waited;
}

Waited CursesTerminal::waitInputOrReadable(std::chrono::milliseconds timeout, int fd) {
    watchedFd_ = fd;
    struct Unwatch {
        int& fd;
        ~Unwatch() { fd = -1; }
    } unwatch{watchedFd_};
    return waitInput(timeout);
}

std::optional<InputEvent> CursesTerminal::nextEvent(Deadline deadline) {
    for (;;) {
        throwIfSignalled();
        if (!pendingKeys_.empty()) {
            InputEvent e = std::move(pendingKeys_.front());
            pendingKeys_.pop_front();
            return e;
        }
        switch (await(deadline)) {
            case Woke::input:
                break;
            case Woke::resized:
                // On the normal screen the terminal's own lines wrap; nothing to redraw.
                if (inCurses_) {
                    syncSize();
                    if (!fits()) waitUntilFits();
                    redrawShown();
                }
                break;
            case Woke::ended:
                if (onInputEnd_ == InputEnd::endsProgram) endAsOnHangUp();
                return InputEvent{InputEvent::Kind::ended, {}, 0, 0};
            case Woke::readable:
            case Woke::timeout:
                return std::nullopt;
        }
    }
}

CursesTerminal::Woke CursesTerminal::await(Deadline deadline) {
    const int wake = terminal_guard::wakeDescriptor();
    for (;;) {
        throwIfSignalled();
        if (terminal_guard::takeResize()) return Woke::resized;
        keys_.expire(monotonicNow(), pendingKeys_);
        if (!pendingKeys_.empty()) return Woke::input;
        if (inputEnded_) return Woke::ended;
        int ms = millisecondsUntil(deadline);
        if (ms == 0) return Woke::timeout;
        // Held bytes (an ESC that may begin a sequence) are settled when their delay is up.
        if (const auto due = keys_.due()) {
            ms = std::clamp(static_cast<int>((*due - monotonicNow()).count()), 0, ms);
        }
        pollfd fds[3];
        nfds_t count = 0;
        const auto watch = [&](int fd) {
            fds[count] = {fd, POLLIN, 0};
            return &fds[count++];
        };
        const pollfd* input = watch(STDIN_FILENO);
        const pollfd* signalled = wake >= 0 ? watch(wake) : nullptr;
        const pollfd* line = watchedFd_ >= 0 ? watch(watchedFd_) : nullptr;
        if (::poll(fds, count, ms) < 0) {
            // Signals come through the wake descriptor; input that cannot be
            // watched is as good as ended, and must never be polled in a spin.
            if (errno != EINTR) inputEnded_ = true;
            continue;
        }
        if (line != nullptr && line->revents != 0) return Woke::readable;
        if (signalled != nullptr && signalled->revents != 0) terminal_guard::clearWake();
        if ((input->revents & POLLNVAL) != 0) {
            inputEnded_ = true;
        } else if (input->revents != 0) {
            readInput();
        }
    }
}

void CursesTerminal::readInput() {
    char buffer[256];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n > 0) {
        keys_.feed(std::string_view(buffer, static_cast<std::size_t>(n)), monotonicNow(),
                   pendingKeys_);
        return;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    // The end of the file, or a terminal that hung up: no key follows what was held.
    inputEnded_ = true;
    if (const auto due = keys_.due()) keys_.expire(*due, pendingKeys_);
}

void CursesTerminal::switchIntoCurses() {
    const terminal_guard::HeldSignals held;
    terminal_guard::markFullScreen(true);
    reset_prog_mode();
    inCurses_ = true;
}

void CursesTerminal::suspend() {
    if (!inCurses_) return;
    const terminal_guard::HeldSignals held;
    def_prog_mode();
    handToCurses();
    endwin();
    inCurses_ = false;
    terminal_guard::markFullScreen(false);
    lentFromCurses_ = true;
}

void CursesTerminal::resume() {
    if (!lentFromCurses_) return;
    lentFromCurses_ = false;
    switchIntoCurses();
    // Keys typed for the other program are not ours.
    ::tcflush(STDIN_FILENO, TCIFLUSH);
    pendingKeys_.clear();
    keys_.clear();
    syncSize();
    if (!fits()) waitUntilFits();
    redrawShown();
}

}  // namespace platform
