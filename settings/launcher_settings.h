// The launcher settings store: the six settings that outlive a run, kept in
// FRAGDECK.DAT in the current directory, and the values derived from them.
// Every subsystem reads the record; only the settings edits, the modem pick and
// the failure handler change it.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "platform/dos_files.h"

namespace settings {

inline constexpr std::string_view settingsFileName = "FRAGDECK.DAT";
// The marker the failure handler puts in place of an unusable common directory.
inline constexpr std::string_view notAvailable = "(Not Available)";
// Shown when DOOM.LOG is no plain file (a link, a pipe, a directory planted in
// the common directory): the log is a record, not a gate, so the game starts
// without its line.
inline constexpr std::string_view sessionLogSkipped =
    "DOOM.LOG in the common directory is not a plain file: this game is not logged";

struct LauncherSettings {
    // Persisted, in file order.
    std::string commonDirectory = "C:\\";
    std::string modemInitString = "AT&K0&M0&H0&N6&B0&I0&R1";
    std::string modemHangupString = "ATZH0";
    std::string comPortDevice = "COM2:";
    std::string dialerCommand = "ATDT5551234";
    std::string currentModemName = "US ROBOTICS SPORTSTER 14.4K";

    // Never stored.
    std::string serialSpeed = "9600";
    int comPortNumber = 2;
    std::string quickNetPath;
    std::string sessionLogPath;
    // The common directory as loaded, written back while the marker stands in memory,
    // so an unreachable drive never destroys the setting.
    std::string loadedCommonDirectory;

    bool commonDirectoryAvailable() const { return commonDirectory != notAvailable; }
    // The log path is set only by a start that reached the common directory; a run
    // that began with the marker keeps no log even after F5 repairs the directory.
    bool sessionLogAvailable() const {
        return commonDirectoryAvailable() && !sessionLogPath.empty();
    }
};

// The six persisted fields in file order.
std::array<std::string*, 6> settingFields(LauncherSettings& s);

// The FRAGDECK.DAT line for the record (six quoted fields, CR LF).
std::string formatSettings(const LauncherSettings& s);
// Reads six fields with list-input rules into the record; failure 62 when fewer.
void parseSettings(std::string_view content, LauncherSettings& s);

// Defaults, FRAGDECK.DAT created from them when missing, then the file read.
LauncherSettings loadSettings(const platform::DosFiles& files);
// Replaces FRAGDECK.DAT with the record and recomputes `quickNetPath` and `comPortNumber`.
void saveSettings(LauncherSettings& s, const platform::DosFiles& files);
// Makes a modem the current one and saves at once.
void selectModem(LauncherSettings& s, std::string_view name, std::string_view initString,
                 const platform::DosFiles& files);

// The numeric value of the fourth character of the device name ("COM2:" gives 2; 0 for a
// non-digit).
int comPortNumberOf(std::string_view comPortDevice);
// `commonDirectory` + "QUICKNET.DAT" and + "DOOM.LOG", nothing inserted.
std::string quickNetPathOf(std::string_view commonDirectory);
std::string sessionLogPathOf(std::string_view commonDirectory);

}  // namespace settings
