// The pace of the screens that wait. The design counts polling passes: the
// tribute line turns every 1001 passes of the key reader or a waiting loop, a
// waiting loop's spinner every 11. A pass is one slice of the console, and a
// waiting screen sleeps until its next visible change instead of polling, then
// counts the passes that went by.
#pragma once

#include <array>
#include <chrono>
#include <string_view>

#include "platform/clock.h"
#include "platform/console.h"
#include "textui/layout.h"

namespace textui {

class Ui;

// Polling passes per step of the tribute line and of a waiting loop's spinner.
inline constexpr int tributePasses = 1001;
inline constexpr int waitingSpinnerPasses = 11;

inline constexpr std::array<std::string_view, 4> spinnerFrames{"\xB3", "\\", "\xC4", "/"};

// Passes counted toward a step that comes every `every` passes.
class PassCounter {
public:
    explicit PassCounter(int every) : every_(every) {}
    // Counts one pass; true when it completes a step, after which the count starts again.
    bool countPass();
    // Passes until the next step (at least one).
    int untilStep() const { return every_ - counted_; }

private:
    int every_;
    int counted_ = 0;
};

// The passes the steady clock has seen go by since the last call, in the
// console's pass length, the remainder carried over: a beat keeps its pace
// however often, or seldom, the screen wakes, and whatever the screen did
// between two waits counts too.
class PassClock {
public:
    PassClock(const platform::Console& console, platform::Clock& clock);
    int newPasses();

private:
    std::chrono::milliseconds passLength_;
    platform::Clock& clock_;
    std::chrono::milliseconds counted_;
};

// The busy spinner at its place: the frame `frameIndex` (1 to 4) of
// `spinnerFrames`, the next one every `passesPerFrame` passes.
class Spinner {
public:
    struct Place {
        int row, col;
    };
    Spinner(platform::Console& console, Place place, ColorPair colors, int passesPerFrame,
            int& frameIndex);

    // Prints the current frame at the place in the spinner's colours, which it leaves set.
    void draw();
    // Counts one pass; on a step, turns to the next frame and prints it. True when it turned.
    bool countPass();
    int passesToTurn() const { return turn_.untilStep(); }

private:
    platform::Console& console_;
    Place place_;
    ColorPair colors_;
    PassCounter turn_;
    int& frameIndex_;
};

// The beat of a waiting loop of FragDeck: the status line, the tribute line and
// the spinner, white on red at its place in the waiting windows.
class WaitingBeat {
public:
    explicit WaitingBeat(Ui& ui);

    // The spinner's current frame.
    void drawSpinner() { spinner_.draw(); }
    // In 15 on 1 the status line, then the passes that went by: each counts for
    // the tribute line and the spinner, whose turns are printed.
    void show(int passes);
    // The passes the next wait may take: up to the next turn of the spinner or
    // the tribute line, when something on the screen changes.
    int passesDue() const;
    // How long one turn of the spinner takes.
    std::chrono::milliseconds beatLength() const { return beatLength_; }

private:
    Ui& ui_;
    Spinner spinner_;
    std::chrono::milliseconds beatLength_;
};

}  // namespace textui
