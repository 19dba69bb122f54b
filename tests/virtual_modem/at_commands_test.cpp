/*
 * Checks the command interpreter and the result formatter by calling them directly, with no modem
 * or link in between. A command-line row gives the line, the settings it starts from, and what
 * must come back. The expected settings are derived from the same start the interpreter gets, so a
 * row states only what the line changes. Result rows compare the exact bytes, framing included.
 */
#include "virtual_modem/at_commands.h"

#include <gtest/gtest.h>

#include <functional>

namespace vmodem {
namespace {

using Change = std::function<void(ModemSettings&)>;

// An empty after means that the settings must come back as they started. In rows with an error
// that is the real check: a half-applied line would show up as a difference.
struct LineCase {
    std::string_view line;
    bool error = false;
    std::vector<Action> actions;
    Change after;   // applied to the settings before the line: what the line leaves
    Change before;  // the settings the line starts from, defaults when empty
};

const Action hangUp{ActionKind::hangUp, {}};
const Action reset{ActionKind::reset, {}};
Action dial(std::string number) {
    return {ActionKind::dial, std::move(number)};
}
// Register values are reported as three digits, so 50 in S7 is expected as 050.
Action report(std::string text) {
    return {ActionKind::report, std::move(text)};
}

// Starts a line away from the defaults. From the defaults, ATZ and AT&F would pass even if they
// restored nothing, and ATE1 even if it did nothing.
void changed(ModemSettings& s) {
    s.echo = false;
    s.verbose = false;
    s.registers[autoAnswerRings] = 3;
}

TEST(AtCommands, CommandLines) {
    const std::vector<LineCase> cases = {
        {"AT", false, {}, {}, {}},
        {"at", false, {}, {}, {}},
        {"  aT e0", false, {}, [](ModemSettings& s) { s.echo = false; }, {}},
        {"ATE1", false, {}, [](ModemSettings& s) { s.echo = true; }, changed},
        {"ATE2", true, {}, {}, {}},
        {"ATV0", false, {}, [](ModemSettings& s) { s.verbose = false; }, {}},
        {"ATV", false, {}, [](ModemSettings& s) { s.verbose = false; }, {}},
        {"ATQ1", false, {}, [](ModemSettings& s) { s.quiet = true; }, {}},
        {"ATE0V1",
         false,
         {},
         [](ModemSettings& s) {
             s.echo = false;
             s.verbose = true;
         },
         changed},
        {"ATS0=1", false, {}, [](ModemSettings& s) { s.registers[autoAnswerRings] = 1; }, {}},
        {"ATS12=5S7=2",
         false,
         {},
         [](ModemSettings& s) {
             // A number ends at the first character that is no digit, so S12=5S7=2 is read as two
             // assignments: 5 to S12 and 2 to S7.
             s.registers[guardTime] = 5;
             s.registers[carrierWait] = 2;
         },
         {}},
        {"ATS0=256", true, {}, {}, {}},
        {"ATS99=1", true, {}, {}, {}},
        {"ATS0", true, {}, {}, {}},
        {"ATS7?", false, {report("050")}, {}, {}},
        {"ATZ", false, {reset}, [](ModemSettings& s) { s = ModemSettings{}; }, changed},
        {"ATZH0", false, {reset, hangUp}, [](ModemSettings& s) { s = ModemSettings{}; }, changed},
        {"ATZE0",
         false,
         {reset},
         [](ModemSettings& s) {
             // Commands act from left to right: Z first restores the defaults, then E0 turns echo
             // off on top of them.
             s = ModemSettings{};
             s.echo = false;
         },
         changed},
        {"ATH", false, {hangUp}, {}, {}},
        {"ATH0", false, {hangUp}, {}, {}},
        {"ATH1", true, {}, {}, {}},
        {"AT&K0&M0&H0&N6&B0&I0&R1", false, {}, {}, {}},
        {"AT&F", false, {}, [](ModemSettings& s) { s = ModemSettings{}; }, changed},
        {"AT&", true, {}, {}, {}},
        {"AT&5", true, {}, {}, {}},
        {"ATX4M1L2", false, {}, {}, {}},
        {"ATI", false, {report("FragDeck virtual modem")}, {}, {}},
        {"ATA", false, {{ActionKind::answer, {}}}, {}, {}},
        {"ATE0A and the rest is not read",
         false,
         {{ActionKind::answer, {}}},
         [](ModemSettings& s) { s.echo = false; },
         {}},
        {"ATO", false, {{ActionKind::online, {}}}, {}, {}},
        {"ATDT555-1234", false, {dial("5551234")}, {}, {}},
        {"ATD T (555) 1234;", false, {dial("5551234")}, {}, {}},
        {"ATDP42", false, {dial("42")}, {}, {}},
        {"ATDT127.0.0.1:5001", false, {dial("127.0.0.1:5001")}, {}, {}},
        {"atdtlocalhost:5001", false, {dial("localhost:5001")}, {}, {}},
        {"ATD", true, {}, {}, {}},
        {"ATDT", true, {}, {}, {}},
        {"ATJ", true, {}, {}, {}},
        // Nothing of a line with an error takes effect.
        {"ATE0S0=1J", true, {}, {}, {}},
        {"ATZJ", true, {}, {}, changed},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(std::string(c.line));
        ModemSettings start;
        // An empty std::function throws when called, so rows without a change must be skipped.
        if (c.before) c.before(start);
        // Copied once before has run and ahead of after, so that after only has to state the
        // difference.
        ModemSettings expected = start;
        if (c.after) c.after(expected);

        const Interpretation got = interpretCommandLine(c.line, start);
        EXPECT_TRUE(got.isCommand);
        EXPECT_EQ(got.error, c.error);
        EXPECT_EQ(got.actions, c.actions);
        EXPECT_TRUE(got.settings == expected);
    }
}

// AT counts only at the start of a line: a lone A, swapped letters and a later AT are all turned
// down.
TEST(AtCommands, LinesWithoutAtAreNoCommands) {
    for (std::string_view line : {"", "A", "TA", "--!FRDKINIT!--", "hello AT"}) {
        SCOPED_TRACE(std::string(line));
        const Interpretation got = interpretCommandLine(line, ModemSettings{});
        EXPECT_FALSE(got.isCommand);
        EXPECT_TRUE(got.actions.empty());
    }
}

TEST(AtCommands, ResultFraming) {
    ModemSettings verbose;
    ModemSettings numeric;
    numeric.verbose = false;
    ModemSettings quiet;
    quiet.quiet = true;
    struct Case {
        ResultCode code;
        // Held by reference, so the three settings objects must outlive the table.
        const ModemSettings& settings;
        int speed;
        std::string_view text;
    };
    // Words stand between CR LF pairs, while numeric codes end in a single CR. The speed shows in
    // the connect rows: numeric form gives 12 for 9600 and 1 for 38400. Quiet settings give an
    // empty string.
    const std::vector<Case> cases = {
        {ResultCode::ok, verbose, 9600, "\r\nOK\r\n"},
        {ResultCode::error, verbose, 9600, "\r\nERROR\r\n"},
        {ResultCode::ring, verbose, 9600, "\r\nRING\r\n"},
        {ResultCode::connect, verbose, 9600, "\r\nCONNECT 9600\r\n"},
        {ResultCode::connect, verbose, 14400, "\r\nCONNECT 14400\r\n"},
        {ResultCode::busy, verbose, 9600, "\r\nBUSY\r\n"},
        {ResultCode::noCarrier, verbose, 9600, "\r\nNO CARRIER\r\n"},
        {ResultCode::noAnswer, verbose, 9600, "\r\nNO ANSWER\r\n"},
        {ResultCode::ok, numeric, 9600, "0\r"},
        {ResultCode::connect, numeric, 9600, "12\r"},
        {ResultCode::connect, numeric, 38400, "1\r"},
        {ResultCode::ring, numeric, 9600, "2\r"},
        {ResultCode::noCarrier, numeric, 9600, "3\r"},
        {ResultCode::error, numeric, 9600, "4\r"},
        {ResultCode::busy, numeric, 9600, "7\r"},
        {ResultCode::noAnswer, numeric, 9600, "8\r"},
        {ResultCode::ok, quiet, 9600, ""},
        {ResultCode::connect, quiet, 9600, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatResult(c.code, c.settings, c.speed), c.text);
    }
}

}  // namespace
}  // namespace vmodem
