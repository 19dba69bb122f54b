// Every change to MODEM.DAT and PWADFILE.NDX replaces the file whole: a full disk
// leaves the old file byte for byte, and a hand-edited file without its last line
// end still reads back every record after an addition.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "content/pwad_index.h"
#include "multiplayer/modem_list.h"
#include "platform/failure.h"
#include "platform/testing/doubles.h"
#include "textui/ui.h"

namespace {

using platform::testing::Rig;

struct Addition {
    const char* file;
    // Adds one entry: a modem typed in on the main menu, or a validated PWAD's record.
    std::function<void(Rig&, textui::Ui&)> add;
};

const std::vector<Addition> additions{
    {"MODEM.DAT",
     [](Rig& rig, textui::Ui& ui) {
         rig.terminal.keys("newmodem\ratz\r");
         multiplayer::addModem(ui, *rig.files);
     }},
    {"PWADFILE.NDX",
     [](Rig& rig, textui::Ui&) {
         content::appendPwadIndexEntry(*rig.files, {"DEIMLAB.WAD", "E2M4", "NEW"});
     }},
};

// The failure number the addition ended with; none when it ended with the restart.
std::optional<int> failureOf(const Addition& a, Rig& rig, textui::Ui& ui) {
    try {
        a.add(rig, ui);
    } catch (const platform::Failure& f) {
        return f.number;
    } catch (const platform::RestartSignal&) {
    }
    return std::nullopt;
}

TEST(WholeFileEdits, AFullDiskLeavesTheOldFileByteForByte) {
    const std::map<std::string, std::string> before{
        {"MODEM.DAT", "OLD MODEM\r\nAT&F\r\n"},
        {"PWADFILE.NDX", "\"HANGAR2.WAD\",\"E1M1\",\"OLD\"\r\n"},
    };
    for (const Addition& a : additions) {
        SCOPED_TRACE(a.file);
        Rig rig;
        textui::Ui ui{*rig.console, rig.clock, rig.env, {"A"}};
        rig.console->selectRows(50);
        rig.write(a.file, before.at(a.file));
        rig.files->diskFull = true;
        EXPECT_EQ(failureOf(a, rig, ui), platform::diskFull);
        EXPECT_EQ(rig.read(a.file), before.at(a.file));
    }
}

TEST(WholeFileEdits, AnAdditionAfterAnUnendedLastLineStartsALineOfItsOwn) {
    for (const Addition& a : additions) {
        SCOPED_TRACE(a.file);
        Rig rig;
        textui::Ui ui{*rig.console, rig.clock, rig.env, {"A"}};
        rig.console->selectRows(50);
        const bool modems = std::string_view(a.file) == "MODEM.DAT";
        rig.write(a.file, modems ? "OLD MODEM\r\nAT&F" : "\"HANGAR2.WAD\",\"E1M1\",\"OLD\"");
        EXPECT_EQ(failureOf(a, rig, ui), std::nullopt);
        if (modems) {
            const multiplayer::ModemList list = multiplayer::parseModemFile(rig.read(a.file));
            ASSERT_EQ(list.modemCount(), 2);
            EXPECT_EQ(list.entries[1], (multiplayer::ModemEntry{"NEWMODEM", "ATZ"}));
        } else {
            const content::PwadIndex index = content::parsePwadIndex(rig.read(a.file));
            ASSERT_EQ(index.size(), 2u);
            EXPECT_EQ(index[1].fileName, "DEIMLAB.WAD");
            EXPECT_EQ(index[1].description, "NEW");
        }
    }
}

}  // namespace
