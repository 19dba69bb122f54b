#include "session/game_settings.h"

#include <array>
#include <optional>
#include <span>
#include <string>

#include "platform/failure.h"
#include "platform/list_input.h"
#include "platform/text.h"
#include "textui/ui.h"

namespace session {

namespace {

namespace colors = textui::colors;

// The DOOM Configuration panel: setting i (from 0) on row 9 + i, its label of
// 20 characters from column 40 and its value after it, cut at the frame; the
// SETUP key on the panel's last row.
constexpr int firstSettingRow = 9, settingCol = 40;
// Columns 60 to 78 lie between the label and the panel's right frame.
constexpr std::size_t shownWidth = 19;
constexpr textui::PlacedText setupKey{21, 50, colors::normal, "[F9] Run SETUP"};

enum class Shown { value, musicDevice, sfxDevice, yesNo };

struct SettingRow {
    std::string_view label;
    std::string_view key;
    Shown shown;
};

// In row order.
constexpr std::array<SettingRow, 11> settingRows{{
    {"Music Device      : ", "SND_MUSICDEVICE", Shown::musicDevice},
    {"SFX Device        : ", "SND_SFXDEVICE", Shown::sfxDevice},
    {"Sound IRQ         : ", "SND_SBIRQ", Shown::value},
    {"Sound DMA         : ", "SND_SBDMA", Shown::value},
    {"Sound Channels    : ", "SND_CHANNELS", Shown::value},
    {"SFX Volume        : ", "SFX_VOLUME", Shown::value},
    {"Music Volume      : ", "MUSIC_VOLUME", Shown::value},
    {"Mouse Sensitivity : ", "MOUSE_SENSITIVITY", Shown::value},
    {"Use Mouse         : ", "USE_MOUSE", Shown::yesNo},
    {"Use Joystick      : ", "USE_JOYSTICK", Shown::yesNo},
    {"Show Messages     : ", "SHOWMESSAGES", Shown::yesNo},
}};
constexpr std::size_t sfxVolumeRow = 5;
constexpr std::string_view notAvailable = "Not Available";

struct DeviceName {
    std::string_view value;
    std::string_view name;
};
constexpr std::array<DeviceName, 8> MusicDeviceNames{{{"0", "None"},
                                                      {"2", "Adlib"},
                                                      {"3", "Sound Blaster"},
                                                      {"4", "Pro Audio Spectrum"},
                                                      {"5", "Gravis UltraSound"},
                                                      {"6", "Wave Blaster"},
                                                      {"7", "Sound Canvas"},
                                                      {"8", "General MIDI"}}};
constexpr std::array<DeviceName, 5> SfxDeviceNames{{{"0", "None"},
                                                    {"1", "PC Speaker"},
                                                    {"3", "Sound Blaster"},
                                                    {"4", "Pro Audio Spectrum"},
                                                    {"5", "Gravis Ultrasound"}}};

// Values are compared as text, so "03" is not "3".
template <std::size_t N>
std::optional<std::string_view> deviceName(const std::array<DeviceName, N>& table,
                                           std::string_view value) {
    for (const DeviceName& d : table) {
        if (d.value == value) return d.name;
    }
    return std::nullopt;
}

std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

void applyLine(std::string_view line, GameSettingsView& view) {
    const std::string upper = platform::upperCase(line);
    for (std::size_t i = 0; i < settingRows.size(); ++i) {
        const std::string_view key = settingRows[i].key;
        const std::string wanted = std::string(key) + "\t\t";
        if (upper.compare(0, wanted.size(), wanted) != 0) continue;
        const std::string_view value = trimBlanks(line.substr(wanted.size(), 80));
        std::string& text = view.texts[i];
        switch (settingRows[i].shown) {
            case Shown::value:
                text = value;
                break;
            case Shown::yesNo:
                text = value == "1" ? "Yes" : "No";
                break;
            case Shown::musicDevice:
                if (auto name = deviceName(MusicDeviceNames, value)) text = *name;
                break;
            case Shown::sfxDevice:
                if (auto name = deviceName(SfxDeviceNames, value)) text = *name;
                break;
        }
        return;  // no key is the prefix of another followed by two TABs
    }
}

}  // namespace

void applyGameSettings(std::string_view cfgText, GameSettingsView& view) {
    // DOS text files may end in CTRL-Z.
    if (const auto eof = cfgText.find('\x1a'); eof != std::string_view::npos)
        cfgText = cfgText.substr(0, eof);
    for (const std::string& line : platform::textLines(cfgText)) applyLine(line, view);
}

void readGameSettings(Session& run) {
    const platform::DosFiles& files = run.services.files;
    const platform::DosFiles::Pass pass(files);
    std::string_view path = "\\DOOMDATA\\DEFAULT.CFG";
    // A directory search that fails for any reason counts as "not found".
    if (!files.isFound(path)) {
        run.gameSettings.texts[sfxVolumeRow] = notAvailable;
        path = "DEFAULT.CFG";
        if (!files.isFound(path)) return;
    }
    // DOS failed on an empty file (input past end); it is a file without settings.
    applyGameSettings(files.readText(path), run.gameSettings);
}

void showGameSettings(Session& run) {
    textui::Ui& ui = run.ui;
    ui.color(colors::normal);
    for (std::size_t i = 0; i < settingRows.size(); ++i) {
        // A longer value (up to 80 characters) would run over the frame and wrap,
        // so it is cut at the panel's edge.
        const std::string_view text =
            std::string_view(run.gameSettings.texts[i]).substr(0, shownWidth);
        ui.printAt(firstSettingRow + static_cast<int>(i), settingCol,
                   std::string(settingRows[i].label) + std::string(text));
    }
    ui.draw(std::span(&setupKey, 1));
}

void runGameSetup(Session& run) {
    platform::Console& console = run.services.console;
    console.color(colors::plain.fg, colors::plain.bg);
    console.selectRows(25);
    console.cls();
    // A SETUP that cannot be started is reported by the process layer; we restart all the same.
    run.services.processes.run("SETUP");
    platform::restartProgram();
}

}  // namespace session
