// The main menu: drawn once per start, then a key wait that dispatches clicks and
// keys. Small changes made here (the settings edits, the modem pick, paging) go
// back to the key wait with only their own rows redrawn; everything else leaves
// it by a restart, a hand-over or the end of the program.
#pragma once

#include <optional>
#include <string_view>

#include "app/run_state.h"
#include "platform/keys.h"

namespace app {

// What a click or a key on the main menu asks for.
struct MenuAction {
    enum class Kind {
        none,
        quit,
        editModem,  // `number` is the position 1 to 9
        configure,
        previousPage,
        nextPage,
        quickModem,
        quickNet,
        addModem,
        pickModem,  // `number` is the position 1 to 9
        initModem,
        editSetting,  // `number` is the field 1 to 5 (F5 to F9)
    };
    Kind kind = Kind::none;
    int number = 0;
    bool operator==(const MenuAction&) const = default;
};

// The action of a left click at a cell; none outside every zone.
MenuAction clickAction(int row, int col);
// The action of a key as the key reader left it (`lastKey`, `lastSpecial`).
MenuAction keyAction(std::string_view lastKey, std::optional<platform::Key> special);

// The key wait (the page line, then the next key or click) and what it asks for.
MenuAction menuKeyWait(RunState& run);

// Draws the whole menu and runs its key wait; never returns.
[[noreturn]] void runMainMenu(RunState& run);

// The main-menu edit of one setting (field 1 to 5, on rows 21 to 25); saves the record.
void editSetting(RunState& run, int field);

}  // namespace app
