/*
 * Commands are built by joining text: a build function makes the base form, and each append
 * function takes a command and returns a longer copy, leaving its input as it was. Callers chain
 * them, so the switches stand in the order of the calls. The launch code logs the command before
 * it appends the PWAD names, which keeps them out of the record. No state is kept between calls.
 */
#include "session/launch_commands.h"

#include <algorithm>

#include "platform/text.h"
#include "textui/ui.h"

namespace session {

using platform::numberText;

namespace {
// numberText carries the sign place, so the pieces never add a blank before a number.
std::string warpAndSkill(const GameOptions& o) {
    // Episode 1, level 3 and skill 4 give " -WARP 1 3 -SKILL 4".
    return " -WARP" + numberText(o.episode) + numberText(o.startLevel) + " -SKILL" +
           numberText(o.skill);
}
}  // namespace

std::string buildSingleCommand(const GameOptions& o) {
    return "DOOM -DEVPARM" + warpAndSkill(o);
}

std::string buildNetworkCommand(const GameOptions& o) {
    return "IPXSETUP -DEVPARM -NODES" + numberText(o.playerCount) + " -PORT" +
           numberText(o.networkSocket) + warpAndSkill(o);
}

std::string buildSerialCommand(const GameOptions& o) {
    return "SERSETUP -DEVPARM" + warpAndSkill(o);
}

std::string buildRecordCommand(const GameOptions& o, std::string_view demoName) {
    // The recording caller adds the monster option afterwards, so that switch follows the demo
    // name.
    return (o.playerCount > 1 ? buildNetworkCommand(o) : buildSingleCommand(o)) + " -RECORD " +
           std::string(demoName);
}

std::string buildPlaybackCommand(std::string_view demoName) {
    return "DOOM -DEVPARM -PLAYDEMO " + std::string(demoName);
}

std::string appendMonsterOption(std::string_view command, const GameOptions& o) {
    std::string text(command);
    // Any value other than 1 or 2 adds no switch.
    if (o.monsterOption == 1) text += " -RESPAWN";
    if (o.monsterOption == 2) text += " -NOMONSTERS";
    return text;
}

std::string appendDeathmatch(std::string_view command, const GameOptions& o) {
    std::string text(command);
    if (o.playType == 2) text += " -DEATHMATCH";
    return text;
}

std::string appendPwadFiles(std::string_view command, const content::WadList& wads) {
    std::string list;
    // A negative count gives an empty loop, and one above maxWads stops there.
    const int count = std::clamp(wads.wadCount, 0, content::maxWads);
    for (int i = 0; i < count; ++i) {
        if (wads.wadMarked[static_cast<std::size_t>(i)])
            list += " " + wads.wadNames[static_cast<std::size_t>(i)];
    }
    std::string text(command);
    // The switch is written once and each name brings its own leading blank: A.WAD and C.WAD
    // marked give " -FILE A.WAD C.WAD".
    if (!list.empty()) text += " -FILE" + list;
    return text;
}

std::string appendComPort(std::string_view command, int comPortNumber) {
    std::string digits = numberText(comPortNumber);
    // The switch text already ends in a blank, so the one in " 2" is dropped to give " -COM 2"
    // with a single space.
    if (!digits.empty() && digits[0] == ' ') digits.erase(0, 1);
    return std::string(command) + " -COM " + digits;
}

std::string sessionLogRecord(const GameOptions& o, std::string_view command, std::string_view date,
                             std::string_view time, std::string_view userName) {
    const auto line = [](std::string_view text) { return std::string(text) + "\r\n"; };
    std::string record;
    record += line("-----------------------------");
    record += line("DOOM Started on " + std::string(date) + " at " + std::string(time));
    record += line(command);
    record += line("Network Port      :" + numberText(o.networkSocket));
    record += line("Number of players :" + numberText(o.playerCount));
    record += line("Episode           :" + numberText(o.episode));
    record += line("Level             :" + numberText(o.startLevel));
    // Every record carries the episode a second time here, so all records keep one shape.
    record += line("Episode           :" + numberText(o.episode));
    // A one-player record has no play type line; with more players, every type but 2 is logged as
    // co-operative.
    if (o.playerCount > 1) {
        record += line(o.playType == 2 ? "Type of Play      : DEATHMATCH"
                                       : "Type of Play      : Co-Operative");
    }
    record += line(std::string(userName) + " at console");
    return record;
}

}  // namespace session
