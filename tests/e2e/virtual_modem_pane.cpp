#include "virtual_modem_pane.h"

#include <fstream>
#include <regex>
#include <sstream>

namespace e2e {

VirtualModem::VirtualModem(const GameDir& dir, const std::string& name, const std::string& options)
    : line_(dir.root() / name),
      log_(dir.root() / (name + ".log")),
      pane_(dir, "exec " + shellQuote((binDir() / "vmodem").string()) + " " + options + " " +
                     shellQuote(line_.string()) + " 2>" + shellQuote(log_.string())) {}

bool VirtualModem::ready() const {
    return waitUntil([&] { return log().find("vmodem: line ") != std::string::npos; });
}

int VirtualModem::port() const {
    std::smatch match;
    const std::string text = log();
    if (!std::regex_search(text, match, std::regex("taking calls on 127\\.0\\.0\\.1:([0-9]+)")))
        return 0;
    return std::stoi(match[1]);
}

std::string VirtualModem::log() const {
    std::ifstream in(log_, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

ModemPair::ModemPair(const GameDir& dir) : dir_(dir), answering_(dir, "modem-a", "--listen 0") {}

::testing::AssertionResult ModemPair::ready() {
    if (!answering_.ready() || !waitUntil([&] { return answering_.port() > 0; }))
        return ::testing::AssertionFailure() << "the answering modem is not up:\n" << logs();
    const std::filesystem::path phoneBook = dir_.root() / "phonebook";
    std::ofstream(phoneBook) << "555-1234 127.0.0.1:" << answering_.port() << "\n";
    calling_ = std::make_unique<VirtualModem>(dir_, "modem-b",
                                              "--phonebook " + shellQuote(phoneBook.string()));
    if (!calling_->ready())
        return ::testing::AssertionFailure() << "the calling modem is not up:\n" << logs();
    return ::testing::AssertionSuccess();
}

std::string ModemPair::logs() const {
    return answering_.log() + (calling_ ? "----\n" + calling_->log() : "");
}

}  // namespace e2e
