#include "app/startup.h"

#include "platform/failure.h"
#include "platform/text.h"
#include "session/movies.h"
#include "textui/ui.h"

namespace app {

namespace {

// DOS showed this and ended without an exit line or a change of screen mode.
[[noreturn]] void bootJoke(RunState& run) {
    platform::Console& console = run.services.console;
    textui::Ui& ui = run.ui;
    // The message must outlive the program, so it goes to the normal screen; at a
    // first start that is where we already are.
    if (!console.plain()) console.selectRows(25);
    console.cls();
    ui.color(textui::colors::normal);
    // The blue bar cannot show on the normal screen, where its blanks would only
    // push the title onto a line of its own.
    if (!console.plain()) ui.blanksAt(1, 1, 80);
    ui.centerText("DOOM OS v1.2", 1);
    ui.color(textui::colors::field);
    console.printLine();
    console.printLine("Z_Malloc error: Can't allocate 3894512 bytes");
    throw platform::ExitSignal{0};
}

}  // namespace

session::MovieList loadMovieList(const platform::DosFiles& files) {
    // DOS listed the demos through DIR into BARELMP and removed the quotes DIR put
    // around some names; we read the directory and leave no file. A name the
    // game's command line cannot carry (a blank, a quote, a leading "-") is left
    // out and counted, as the PWAD picker leaves such files out, so every listed
    // movie plays.
    constexpr std::string_view extension = ".LMP";
    platform::FileSelection listed = files.listFirst(
        extension, static_cast<std::size_t>(session::maxMovies), [&](std::string_view file) {
            return session::isPlayableMovieName(file.substr(0, file.size() - extension.size()));
        });
    session::MovieList movies;
    movies.unplayableCount = listed.refused;
    for (std::string& name : listed.names) {
        name.resize(name.size() - extension.size());
        movies.movieNames.push_back(std::move(name));
    }
    return movies;
}

void startUp(RunState& run) {
    platform::Services& sv = run.services;
    // Every directory the start reads, it reads once.
    const platform::DosFiles::Pass pass(sv.files);
    sv.clock.seedFromTime();
    // The network link mode, the serial speed and the first spinner frame are the
    // defaults of a fresh RunState, the level names a constant table, and the
    // windows need no tables of their own. loadSettings also derives quickNetPath.
    run.session.options.quickNetPassword.clear();
    run.settings = settings::loadSettings(sv.files);

    // The name goes into DOOM.LOG, which other players read in their terminals:
    // no byte of it may act on a terminal there.
    run.userName =
        platform::upperCase(textui::withoutControlBytes(sv.env.get("NAME").value_or("")));
    run.ui.color(textui::colors::field);
    if (run.userName == bootJokeTag) bootJoke(run);

    run.session.movies = loadMovieList(sv.files);

    // Saves killed midway leave their temporary files; another machine's may be
    // under way in the common directory, so there only old ones go.
    sv.files.removeStaleTemporaries(
        run.settings.commonDirectoryAvailable() ? run.settings.commonDirectory : "");
    // The first use of the common directory: an unusable one fails here. One that
    // does not exist, or that is reached through a link planted below the drive's
    // root, counts as an unmapped drive (DOS failed its search the same way);
    // otherwise it failed only at the first launch, ending the program.
    const std::string& dir = run.settings.commonDirectory;
    if (!sv.files.isDirectory(dir)) {
        throw platform::Failure(platform::deviceUnavailable, "common directory " + dir);
    }
    sv.files.removeIfPresent(run.settings.quickNetPath);
    run.settings.sessionLogPath = settings::sessionLogPathOf(run.settings.commonDirectory);
}

void startFromReEntry(RunState& run) {
    platform::Services& sv = run.services;
    run.ui.tributeIndex = 1;
    // The choices start again; the link mode and the password are not among them.
    run.session.options =
        session::GameOptions{.linkMode = run.session.options.linkMode,
                             .quickNetPassword = run.session.options.quickNetPassword};
    // A command a failed launch built is not the next launch's, nor its key.
    run.session.launchCommand.clear();
    run.session.gameKey.clear();

    run.modems = multiplayer::loadModemList(sv.files, run.settings.currentModemName,
                                            run.settings.modemInitString);

    // A key pressed now stays for the main menu.
    sv.console.pause(1);

    // The mouse needs no setting up: the terminal reports clicks, and row 50 never.
    sv.console.selectRows(50);
    run.ui.color(textui::colors::normal);
    sv.console.cls();
}

}  // namespace app
