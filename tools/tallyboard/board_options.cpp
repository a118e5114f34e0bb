/*
 * Parses tallyboard's arguments as strict option/value pairs into a BoardOptions whose listen
 * address starts as the default host and port. ParseListen turns a HOST:PORT value into a
 * sockaddr_in, and each failure reports its first problem as one line of text.
 */
#include "tools/tallyboard/board_options.h"

#include <arpa/inet.h>

#include <charconv>
#include <string_view>

namespace tally {
namespace {

constexpr std::string_view kOptionFile = "--voting-file";
constexpr std::string_view kOptionListen = "--listen";
constexpr std::string_view kLocalhost = "localhost";
constexpr int kMaxPort = 65535;

bool ParseListen(std::string_view text, sockaddr_in& address, std::string& error) {
    const size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) {
        error =
            "--listen wants HOST:PORT, such as 127.0.0.1:6672, not \"" + std::string(text) + "\"";
        return false;
    }
    std::string host(text.substr(0, colon));
    const std::string_view portText = text.substr(colon + 1);
    if (host == kLocalhost)
        host = kBoardDefaultHost;
    in_addr ip{};
    if (::inet_pton(AF_INET, host.c_str(), &ip) != 1) {
        error = "--listen: \"" + host + "\" is not an IPv4 address such as 127.0.0.1 or 0.0.0.0";
        return false;
    }
    // from_chars must consume all of portText. "80x" stops at x and is refused; "-1" parses but is
    // out of range; "70000" is out of range; an empty port is refused by the explicit check.
    int port = -1;
    const auto [end, failure] =
        std::from_chars(portText.data(), portText.data() + portText.size(), port);
    if (portText.empty() || failure != std::errc() || end != portText.data() + portText.size() ||
        port < 0 || port > kMaxPort) {
        error = "--listen: \"" + std::string(portText) + "\" is not a port number from 0 to 65535";
        return false;
    }
    address.sin_family = AF_INET;
    address.sin_addr = ip;
    address.sin_port = htons(static_cast<uint16_t>(port));
    return true;
}

}  // namespace

std::optional<BoardOptions> ParseBoardOptions(const std::vector<std::string>& args,
                                              std::string& error) {
    BoardOptions options;
    options.listen.sin_family = AF_INET;
    ::inet_pton(AF_INET, kBoardDefaultHost, &options.listen.sin_addr);
    options.listen.sin_port = htons(static_cast<uint16_t>(kBoardDefaultPort));
    bool haveFile = false;
    bool haveListen = false;
    // Steps two at a time, so each even index must name an option. A value that looks like an
    // option is still taken as the value: "--listen --voting-file" fails as a HOST:PORT without a
    // colon.
    for (size_t i = 0; i < args.size(); i += 2) {
        const std::string& option = args[i];
        if (option != kOptionFile && option != kOptionListen) {
            error = "unknown argument \"" + option + "\"";
            return std::nullopt;
        }
        if (i + 1 >= args.size()) {
            error = option + " wants a value";
            return std::nullopt;
        }
        // seen refers to the flag of whichever option this is, so each option is accepted only
        // once.
        bool& seen = option == kOptionFile ? haveFile : haveListen;
        if (seen) {
            error = option + " is given twice";
            return std::nullopt;
        }
        seen = true;
        const std::string& value = args[i + 1];
        if (option == kOptionFile) {
            if (value.empty()) {
                error = "--voting-file wants a file name";
                return std::nullopt;
            }
            options.votingFile = value;
        } else if (!ParseListen(value, options.listen, error)) {
            return std::nullopt;
        }
    }
    // Only --voting-file is required; without --listen the defaults set above stay.
    if (!haveFile) {
        error = "--voting-file FILE is missing";
        return std::nullopt;
    }
    return options;
}

}  // namespace tally
