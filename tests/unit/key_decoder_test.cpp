// The terminal's key forms in their DOS forms: the byte decoder and its table
// of every terminal's forms, Alt chords, mouse reports and the DOS colours on
// the terminal.
#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "textui/ui.h"

namespace {

using namespace std::chrono_literals;
using platform::InputEvent;
using platform::KeyDecoder;

// Events written as a test reads them: "a", "<59>" for "\0" + scan code 59,
// "click 12,30".
std::string shown(const InputEvent& e) {
    if (e.kind == InputEvent::Kind::click) {
        return "click " + std::to_string(e.row) + "," + std::to_string(e.col);
    }
    if (e.key.size() == 2 && e.key[0] == '\0') {
        return "<" + std::to_string(static_cast<unsigned char>(e.key[1])) + ">";
    }
    return e.key;
}

std::string shown(const std::deque<InputEvent>& events) {
    std::string s;
    for (const auto& e : events) s += (s.empty() ? "" : " ") + shown(e);
    return s;
}

std::string shown(const std::optional<InputEvent>& e) {
    return e ? shown(*e) : "none";
}

// Bytes arriving in reads at the given times (ms); the decoder is settled at
// `settleAt` (after the ESC delay of 25 ms unless a case says otherwise).
struct Read {
    std::string bytes;
    int at = 0;
};
struct Case {
    const char* what;
    std::vector<Read> reads;
    std::string expected;
    int settleAt = 1000;
};

std::string decode(const Case& c) {
    KeyDecoder decoder(25ms);
    std::deque<InputEvent> out;
    for (const Read& r : c.reads) {
        decoder.expire(KeyDecoder::Time(r.at), out);
        decoder.feed(r.bytes, KeyDecoder::Time(r.at), out);
    }
    decoder.expire(KeyDecoder::Time(c.settleAt), out);
    return shown(out);
}

// clang-format off
const std::vector<Case> byteCases = {
    // Ordinary keys, the shifted digits among them, as themselves.
    {"letters and digits", {{"aZ09"}}, "a Z 0 9"},
    {"shifted digits", {{"!@#$%^&*()"}}, "! @ # $ % ^ & * ( )"},
    {"enter and line feed", {{"\r\n"}}, "\r \r"},
    {"backspace and delete", {{"\b\x7f"}}, "\b \b"},
    {"control keys", {{"\x10\x14\x17\t"}}, "\x10 \x14 \x17 \t"},
    {"a zero byte is no key", {{std::string("\0a", 2)}}, "a"},
    // Every special key in the forms of xterm, the VT220 and the Linux console.
    {"arrows", {{"\x1b[A\x1b[B\x1b[C\x1b[D"}}, "<72> <80> <77> <75>"},
    {"arrows in application mode", {{"\x1bOA\x1bOB\x1bOC\x1bOD"}}, "<72> <80> <77> <75>"},
    {"home and end", {{"\x1b[H\x1b[F\x1bOH\x1bOF"}}, "<71> <79> <71> <79>"},
    {"home and end, VT220", {{"\x1b[1~\x1b[4~\x1b[7~\x1b[8~"}}, "<71> <79> <71> <79>"},
    {"insert delete page up page down", {{"\x1b[2~\x1b[3~\x1b[5~\x1b[6~"}}, "<82> <83> <73> <81>"},
    {"F1 to F4", {{"\x1bOP\x1bOQ\x1bOR\x1bOS"}}, "<59> <60> <61> <62>"},
    {"F1 to F5, VT220", {{"\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~"}}, "<59> <60> <61> <62> <63>"},
    {"F6 to F10", {{"\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~"}}, "<64> <65> <66> <67> <68>"},
    {"F11 and F12", {{"\x1b[23~\x1b[24~"}}, "<133> <134>"},
    {"F1 to F5, Linux console", {{"\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E"}}, "<59> <60> <61> <62> <63>"},
    {"shift-tab", {{"\x1b[Z"}}, "<15>"},
    // Modified keys as DOS gives them.
    {"shift leaves the cursor keys", {{"\x1b[1;2A\x1b[1;2H"}}, "<72> <71>"},
    {"shift, ctrl and alt with F1", {{"\x1b[1;2P\x1b[1;5P\x1b[1;3P"}}, "<84> <94> <104>"},
    {"ctrl with arrows", {{"\x1b[1;5D\x1b[1;5C\x1b[1;5A\x1b[1;5B"}}, "<115> <116> <141> <145>"},
    {"alt with page down and F10", {{"\x1b[6;3~\x1b[21;3~"}}, "<161> <113>"},
    {"ctrl with F1 to F4, xterm's CSI forms", {{"\x1b[1;5P\x1b[1;5Q\x1b[1;5R\x1b[1;5S"}}, "<94> <95> <96> <97>"},
    {"ctrl with F10, shift with F12", {{"\x1b[21;5~\x1b[24;2~"}}, "<103> <136>"},
    {"shifted keys keep their keys",
     {{"\x1b[1;2B\x1b[1;2C\x1b[1;2D\x1b[1;2F\x1b[5;2~\x1b[6;2~\x1b[2;2~\x1b[3;2~"}},
     "<80> <77> <75> <79> <73> <81> <82> <83>"},
    {"Meta is no modifier of a PC key", {{"\x1b[1;9A\x1b[1;3A"}}, "<152>"},
    {"keypad corners and Enter, application mode", {{"\x1bOw\x1bOy\x1bOq\x1bOs\x1bOM"}},
     "<71> <73> <79> <81> \r"},
    {"keypad centre is no key", {{"\x1bOu\x1b[E\x1b[G" "a"}}, "a"},
    // rxvt: Shift and Ctrl with the arrows in forms of their own, modifiers as the last byte.
    {"rxvt: shift and ctrl with the arrows", {{"\x1b[a\x1b[b\x1b[c\x1b[d\x1bOa\x1bOb\x1bOc\x1bOd"}},
     "<72> <80> <77> <75> <141> <145> <116> <115>"},
    {"rxvt: ctrl, shift and both as the last byte", {{"\x1b[5^\x1b[3$\x1b[11^\x1b[7@"}},
     "<132> <83> <94> <119>"},
    {"rxvt and the Linux console: shift with F3 to F10",
     {{"\x1b[25~\x1b[26~\x1b[28~\x1b[29~\x1b[31~\x1b[32~\x1b[33~\x1b[34~"}},
     "<86> <87> <88> <89> <90> <91> <92> <93>"},
    {"rxvt's shift form split at its last byte", {{"\x1b[2", 0}, {"$", 3}}, "<82>"},
    {"unknown sequences are dropped whole", {{"\x1b[99~\x1b[1;5X\x1bOZ\x1b[99$a"}}, "a"},
    // Sequences split across reads.
    {"ESC | [A", {{"\x1b", 0}, {"[A", 5}}, "<72>"},
    {"ESC [ | 1 | 5~", {{"\x1b[", 0}, {"1", 3}, {"5~", 6}}, "<63>"},
    {"ESC | O | P", {{"\x1b", 0}, {"O", 2}, {"P", 4}}, "<59>"},
    {"two keys in one read and a cut one", {{"\x1b[A\x1b[", 0}, {"B", 3}}, "<72> <80>"},
    {"UTF-8 split", {{"\xc3", 0}, {"\xa9", 1}}, "\x82"},
    // ESC alone, once the delay has passed.
    {"ESC alone", {{"\x1b", 0}}, "\x1b", 25},
    {"ESC not yet settled", {{"\x1b", 0}}, "", 24},
    {"ESC, then a key after the delay", {{"\x1b", 0}, {"x", 30}}, "\x1b x"},
    {"ESC ESC is two ESC keys", {{"\x1b\x1b", 0}}, "\x1b \x1b"},
    {"cut-off sequence is dropped, the next key stays", {{"\x1b[1;", 0}, {"a", 40}}, "a"},
    // Alt chords: ESC and a key within the delay, a zero byte and the Alt scan code.
    {"Alt+X", {{"\x1bx"}}, "<45>"},
    {"Alt+X shifted", {{"\x1bX"}}, "<45>"},
    {"Alt+Q, Alt+A, Alt+M", {{"\x1bq\x1b" "a\x1bm"}}, "<16> <30> <50>"},
    {"Alt+1, Alt+0, Alt+-, Alt+=", {{"\x1b" "1\x1b" "0\x1b-\x1b="}}, "<120> <129> <130> <131>"},
    {"Alt with a shifted digit", {{"\x1b!"}}, "<120>"},
    {"Alt+Enter, Alt+Backspace", {{"\x1b\r\x1b\x7f"}}, "<28> <14>"},
    {"Alt+X split across reads", {{"\x1b", 0}, {"x", 10}}, "<45>"},
    {"Alt+O and Alt+[ after the delay", {{"\x1bO", 0}, {"\x1b[", 100}}, "<24> <26>", 200},
    {"Alt with a character it has no form for", {{"\x1b\xc3\xa9" "a"}}, "a"},
    {"Alt+Up, xterm", {{"\x1b[1;3A"}}, "<152>"},
    // Mouse reports: X10 (three bytes, 32 above the value) and SGR.
    {"X10 left press", {{"\x1b[M !!"}}, "click 1,1"},
    {"X10 left press, row 49 column 80", {{"\x1b[M pQ"}}, "click 49,80"},
    {"X10 release", {{"\x1b[M#!!"}}, ""},
    {"X10 right press and wheel", {{"\x1b[M\"!!\x1b[M`!!"}}, ""},
    {"X10 press on row 50 is not reported", {{"\x1b[M !R"}}, ""},
    {"X10 split", {{"\x1b[M ", 0}, {"&+", 2}}, "click 11,6"},
    {"SGR left press", {{"\x1b[<0;30;12M"}}, "click 12,30"},
    {"SGR release", {{"\x1b[<0;30;12m"}}, ""},
    {"SGR right press, motion, wheel", {{"\x1b[<2;5;5M\x1b[<32;5;5M\x1b[<64;5;5M"}}, ""},
    {"SGR press right of the grid and on row 50", {{"\x1b[<0;81;5M\x1b[<0;5;50M"}}, ""},
    {"SGR split", {{"\x1b[<0;3", 0}, {"0;12M", 4}}, "click 12,30"},
    // UTF-8: characters of the PC set, the rest dropped without losing what follows.
    {"PC characters", {{"\xe2\x96\x91\xc3\xa9"}}, "\xb0 \x82"},
    {"a character outside the PC set", {{"\xe2\x82\xac" "a"}}, "a"},
    {"stray continuation bytes", {{"\x80\xbf" "a"}}, "a"},
    {"invalid lead bytes", {{"\xff\xfe\xc0\xc1" "a"}}, "a"},
    {"cut short by an ASCII byte", {{"\xc3("}}, "("},
    {"overlong form", {{"\xe0\x80\xaf" "a"}}, "a"},
    {"surrogate", {{"\xed\xa0\x80" "a"}}, "a"},
    {"cut off at the end", {{"\xe2\x96"}}, ""},
};
// clang-format on

TEST(KeyDecoder, DecodesEveryFormInTheTable) {
    for (const Case& c : byteCases) EXPECT_EQ(decode(c), c.expected) << c.what;
}

TEST(KeyDecoder, EveryKeyOfTheKeyTableHasATerminalForm) {
    std::set<std::string> decoded;
    for (const Case& c : byteCases) decoded.insert(decode(c));
    std::string all;
    for (const auto& d : decoded) all += " " + d + " ";
    for (const auto& k : platform::keyTable) {
        // Scan code 9 ("tab") is a name without a key: the Tab key is the character 9.
        if (k.key == platform::Key::tab) continue;
        const std::string code = "<" + std::to_string(static_cast<int>(k.scanCode)) + ">";
        EXPECT_NE(all.find(" " + code), std::string::npos) << k.name;
    }
}

TEST(KeyDecoder, HeldBytesFallDueAfterTheDelay) {
    KeyDecoder decoder(25ms);
    std::deque<InputEvent> out;
    EXPECT_FALSE(decoder.due());
    decoder.feed("\x1b", 100ms, out);
    ASSERT_TRUE(decoder.due());
    EXPECT_EQ(*decoder.due(), 125ms);
    decoder.feed("[", 110ms, out);  // still the same sequence: the delay runs from its ESC
    EXPECT_EQ(*decoder.due(), 125ms);
    decoder.feed("A\x1b", 120ms, out);
    EXPECT_EQ(shown(out), "<72>");
    EXPECT_EQ(*decoder.due(), 145ms);
}

TEST(KeyForms, AltChordsOfDecodedKeysAndClicks) {
    const auto key = [](std::string k) { return InputEvent{InputEvent::Kind::key, std::move(k)}; };
    EXPECT_EQ(shown(platform::altChord(key("x"))), "<45>");
    EXPECT_EQ(shown(platform::altChord(key(platform::specialKey(platform::scan::f1)))), "<104>");
    EXPECT_EQ(shown(platform::altChord(key("\x82"))), "none");  // é has no Alt form
    EXPECT_EQ(shown(platform::altChord(InputEvent{InputEvent::Kind::click, {}, 3, 4})), "none");
    EXPECT_EQ(shown(platform::leftPress(11, 29)), "click 12,30");
    EXPECT_EQ(shown(platform::leftPress(48, 79)), "click 49,80");
    EXPECT_EQ(shown(platform::leftPress(49, 0)), "none");
    EXPECT_EQ(shown(platform::leftPress(0, 80)), "none");
}

TEST(KeyForms, EveryAltChordIsASpecialKeyTheScreensIgnore) {
    // The screens act on the named keys only; no Alt chord may read as one.
    for (int c = 1; c < 128; ++c) {
        const auto e =
            platform::altChord(InputEvent{InputEvent::Kind::key, std::string(1, char(c))});
        if (!e) continue;
        ASSERT_EQ(e->key.size(), 2u) << c;
        EXPECT_EQ(e->key[0], '\0');
        EXPECT_EQ(textui::specialKeyName(e->key[1]), "") << c;
    }
}

TEST(TerminalAttributes, MapsDosColoursToTheTerminal) {
    struct AttrCase {
        int fg, bg, colours;
        short termFg, termBg;
        bool blink, bold;
    };
    const std::vector<AttrCase> cases = {
        {15, 1, 256, 15, 4, false, false},  // bright white on blue
        {4, 0, 16, 1, 0, false, false},     // red is ANSI 1
        {14, 6, 16, 11, 3, false, false},   // yellow on brown
        {25, 1, 16, 12, 4, true, false},    // blinking bright blue
        {15, 9, 16, 15, 12, false, false},  // bright background
        {15, 1, 8, 7, 4, false, true},      // eight colours: bright as bold
        {15, 9, 8, 7, 4, false, true},     {0, 7, 0, 0, 7, false, false},
    };
    for (const auto& c : cases) {
        const auto a = platform::terminalAttributes(c.fg, c.bg, c.colours);
        EXPECT_EQ(a.fg, c.termFg) << c.fg << " on " << c.bg << " with " << c.colours;
        EXPECT_EQ(a.bg, c.termBg) << c.fg << " on " << c.bg << " with " << c.colours;
        EXPECT_EQ(a.blink, c.blink) << c.fg << " on " << c.bg;
        EXPECT_EQ(a.bold, c.bold) << c.fg << " on " << c.bg;
    }
}

TEST(KeyTable, NamesTheKeysAsTheTextLayerDoes) {
    EXPECT_EQ(textui::specialKeyName(platform::scan::f1), "f1");
    EXPECT_EQ(textui::specialKeyName(platform::scan::pageDown), "pd");
    EXPECT_EQ(textui::specialKeyName(9), "tab");
    EXPECT_EQ(textui::specialKeyName(13), "");
    EXPECT_EQ(platform::specialKeyOf(platform::specialKey(platform::scan::up)), platform::Key::up);
    EXPECT_EQ(platform::specialKeyOf("a"), std::nullopt);
}

}  // namespace
