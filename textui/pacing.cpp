/*
 * Turns elapsed time into polling passes, and passes into visible steps. PassClock reports how
 * many passes went by; WaitingBeat feeds a count of them one at a time to the tribute line and the
 * spinner, and tells how long the next wait may last before either turns. The frame index and the
 * tribute tick live in Ui, so they outlast a single beat.
 */
#include "textui/pacing.h"

#include <algorithm>

#include "textui/ui.h"

namespace textui {

bool PassCounter::countPass() {
    if (++counted_ < every_) return false;
    counted_ = 0;
    return true;
}

PassClock::PassClock(const platform::Console& console, platform::Clock& clock)
    : passLength_(console.passLength()), clock_(clock), counted_(clock.steadyTime()) {}

int PassClock::newPasses() {
    const std::chrono::milliseconds now = clock_.steadyTime();
    const auto passes = (now - counted_) / passLength_;
    // Only whole passes are taken off, so the remainder counts next time: with 10 ms passes, 37 ms
    // give 3 and leave 7 ms.
    counted_ += passes * passLength_;
    // After a long stall there is nothing to catch up on screen.
    return static_cast<int>(std::min<decltype(passes)>(passes, 1000));
}

Spinner::Spinner(platform::Console& console, Place place, ColorPair colors, int passesPerFrame,
                 int& frameIndex)
    : console_(console),
      place_(place),
      colors_(colors),
      turn_(passesPerFrame),
      frameIndex_(frameIndex) {}

void Spinner::draw() {
    console_.color(colors_.fg, colors_.bg);
    console_.locate(place_.row, place_.col);
    console_.print(spinnerFrames[static_cast<std::size_t>(frameIndex_ - 1)]);
}

bool Spinner::countPass() {
    if (!turn_.countPass()) return false;
    // The index is 1-based: 3 % 4 + 1 gives 4, and 4 % 4 + 1 wraps to 1.
    frameIndex_ = frameIndex_ % static_cast<int>(spinnerFrames.size()) + 1;
    draw();
    return true;
}

WaitingBeat::WaitingBeat(Ui& ui)
    : ui_(ui),
      spinner_(ui.console(), {waitSpinnerRow, waitSpinnerCol}, colors::alert, waitingSpinnerPasses,
               ui.spinnerIndex),
      beatLength_(ui.console().passLength() * waitingSpinnerPasses) {}

void WaitingBeat::show(int passes) {
    ui_.color(colors::normal);
    ui_.drawStatusLine();
    for (int n = 0; n < passes; ++n) {
        ui_.advanceTribute();
        // A turn leaves the spinner's colours set, and the tribute line prints in the current
        // ones.
        if (spinner_.countPass()) ui_.color(colors::normal);
    }
}

int WaitingBeat::passesDue() const {
    return std::max(1, std::min(spinner_.passesToTurn(), tributePasses - ui_.tributeTick));
}

}  // namespace textui
