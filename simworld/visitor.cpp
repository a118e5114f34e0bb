/*
 * Drives one visitor over a loopback TCP connection. Start connects and sends the login; Read
 * splits the incoming bytes into lines, and Handle turns each message into at most one output line
 * through the print callback. Commands from standard input wait in a queue until login succeeds,
 * and RunCommands runs them in order, pausing while a wait is pending. Lost and Finish end the
 * session, and m_finished makes sure only one exit code reaches the finish callback. Avatars in
 * view are kept by session so that whisper can address them by name.
 */
#include "simworld/visitor.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>
#include <cstdio>

#include "simworld/universe.h"
#include "world/reasons.h"
#include "world/sdk.h"
#include "world/session_state.h"

namespace tally::sim {
namespace {

constexpr std::string_view kApplication = "tallyvisit";
constexpr std::string_view kLoopbackHost = "127.0.0.1";
constexpr char kQuote = '"';
// Longest time Finish blocks for the socket to close before reporting the exit code.
constexpr int kCloseWaitMs = 1000;

// Names and texts as one line of output.
std::string Shown(std::string text) {
    // A name or chat text holding a newline could otherwise split one event over two output lines.
    for (char& c : text)
        if (IsControl(c))
            c = ' ';
    return text;
}

std::string CodeLine(std::string_view what, int32_t code) {
    // Example: code 0 for "login" gives "login 0 " followed by ReasonTextFor(0)'s text.
    return std::string(what) + " " + DecimalText(code) + " " + std::string(ReasonTextFor(code));
}

std::string AvatarLine(std::string_view what, const AvatarRecord& a) {
    return "avatar " + std::string(what) + " " + Shown(a.name) + " " + DecimalText(a.session) +
           " " + DecimalText(a.x) + " " + DecimalText(a.y) + " " + DecimalText(a.z) + " " +
           DecimalText(a.yaw);
}

std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    size_t start = 0;
    // Runs of spaces separate words, so "  1  2 " gives "1" and "2"; tabs are not separators.
    while ((start = text.find_first_not_of(' ', start)) != std::string::npos) {
        size_t end = text.find(' ', start);
        words.push_back(text.substr(start, end - start));
        if (end == std::string::npos)
            break;
        start = end;
    }
    return words;
}

bool ParseAt(const std::string& text, VisitorOptions& options) {
    std::vector<int32_t> values;
    size_t start = 0;
    while (true) {
        size_t comma = text.find(',', start);
        // With no comma left, comma - start exceeds the remainder and substr takes all of it.
        auto value = ParseNumber(text.substr(start, comma - start));
        if (!value)
            return false;
        values.push_back(*value);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    // Exactly four fields: "1,2,3" and "1,2,3,4,5" are both refused.
    if (values.size() != 4)
        return false;
    options.x = values[0];
    options.y = values[1];
    options.z = values[2];
    options.yaw = values[3];
    return true;
}

}  // namespace

std::optional<VisitorOptions> ParseVisitorOptions(const std::vector<std::string>& args,
                                                  std::string& error) {
    VisitorOptions options;
    bool havePort = false, haveCitizen = false, havePassword = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Every option takes a value, so an option alone at the end of the command line is an
        // error.
        if (i + 1 >= args.size()) {
            error = "missing value after " + arg;
            return std::nullopt;
        }
        const std::string& value = args[++i];
        if (arg == "--port") {
            auto port = ParseNumber(value);
            // Port 0 is refused, because the visitor needs a real port to connect to.
            if (!port || *port < 1 || *port > 65535) {
                error = "bad port: " + value;
                return std::nullopt;
            }
            options.port = static_cast<uint16_t>(*port);
            havePort = true;
        } else if (arg == "--world") {
            options.world = value;
        } else if (arg == "--citizen") {
            auto citizen = ParseNumber(value);
            if (!citizen) {
                error = "bad citizen number: " + value;
                return std::nullopt;
            }
            options.citizen = *citizen;
            haveCitizen = true;
        } else if (arg == "--password") {
            options.password = value;
            havePassword = true;
        } else if (arg == "--tourist") {
            options.tourist = true;
            options.touristName = value;
        } else if (arg == "--at") {
            if (!ParseAt(value, options)) {
                error = "bad position (X,Y,Z,YAW): " + value;
                return std::nullopt;
            }
        } else {
            error = "unknown option: " + arg;
            return std::nullopt;
        }
    }
    if (!havePort || options.world.empty()) {
        error = "--port and --world are required";
        return std::nullopt;
    }
    // A tourist must give neither --citizen nor --password, and a citizen must give both. For
    // example, --citizen 5 alone fails, and so does --tourist Ann --password x.
    if (options.tourist == (haveCitizen || havePassword) ||
        (!options.tourist && !(haveCitizen && havePassword))) {
        error = "give either --citizen and --password, or --tourist";
        return std::nullopt;
    }
    return options;
}

// A quoted name may hold spaces: "\"Big Al\" hi" gives name Big Al and text hi, while "Bob hi
// there" gives Bob and "hi there". Exactly one space must follow the name; "Bob " gives an empty
// text.
bool SplitWhisper(const std::string& rest, std::string& name, std::string& text) {
    size_t start = rest.find_first_not_of(' ');
    if (start == std::string::npos)
        return false;
    size_t end;
    if (rest[start] == kQuote) {
        end = rest.find(kQuote, start + 1);
        if (end == std::string::npos)
            return false;
        name = rest.substr(start + 1, end - start - 1);
        ++end;
    } else {
        end = rest.find(' ', start);
        name = rest.substr(start, end - start);
    }
    // Refuses an empty name, a name at the very end, or a quoted name followed by something other
    // than a space, such as "\"Al\"x".
    if (name.empty() || end >= rest.size() || rest[end] != ' ')
        return false;
    text = rest.substr(end + 1);
    return true;
}

Visitor::Visitor(VisitorOptions options, std::function<void(const std::string&)> print,
                 std::function<void(int)> finish, QObject* parent)
    : QObject(parent),
      m_options(std::move(options)),
      m_print(std::move(print)),
      m_finish(std::move(finish)),
      m_socket(new QTcpSocket) {}

Visitor::~Visitor() = default;

void Visitor::Start() {
    QTcpSocket* socket = m_socket.get();
    // The login goes out only once TCP connects; a tourist sends citizen 0, and a citizen sends an
    // empty tourist name.
    connect(socket, &QTcpSocket::connected, this, [this] {
        m_connected = true;
        const VisitorOptions& o = m_options;
        Send(EncodeLine(kMsgLogin,
                        {std::string(o.tourist ? kKindTourist : kKindCitizen),
                         DecimalText(o.tourist ? 0 : o.citizen), o.password, o.touristName,
                         std::string(kApplication), o.world, DecimalText(o.x), DecimalText(o.y),
                         DecimalText(o.z), DecimalText(o.yaw), DecimalText(0)}));
    });
    connect(socket, &QTcpSocket::readyRead, this, &Visitor::Read);
    connect(socket, &QTcpSocket::disconnected, this, &Visitor::Lost);
    // Errors can be raised while the socket is still connecting or connected; only one that leaves
    // the socket unconnected, such as a refused connection, ends the session.
    connect(socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        if (m_socket->state() == QAbstractSocket::UnconnectedState)
            Lost();
    });
    // If nothing has connected by the timeout, the visitor gives up; after a finished session,
    // Lost ignores the call.
    QTimer::singleShot(kVisitorConnectTimeoutMs, this, [this] {
        if (m_socket->state() != QAbstractSocket::ConnectedState)
            Lost();
    });
    socket->connectToHost(QString::fromUtf8(kLoopbackHost.data(), kLoopbackHost.size()),
                          m_options.port);
}

void Visitor::Lost() {
    if (m_finished)
        return;
    // Read what the world said before it went.
    if (m_socket->bytesAvailable() > 0)
        Read();
    // That Read may already have ended the session, for example on a refused login.
    if (m_finished)
        return;
    if (!m_loggedIn) {
        // The world's bye reason wins; otherwise a lost connection if TCP had connected, else no
        // universe at all.
        int32_t code = m_byeReason != 0 ? m_byeReason
                       : m_connected    ? kReasonConnectionLost
                                        : kReasonNoUniverse;
        m_print(CodeLine("login", code));
        Finish(kExitRefused);
        return;
    }
    m_print(CodeLine("disconnected", m_byeReason != 0 ? m_byeReason : kReasonConnectionLost));
    Finish(kExitDisconnected);
}

void Visitor::Read() {
    QByteArray bytes = m_socket->readAll();
    m_input.append(bytes.constData(), static_cast<size_t>(bytes.size()));
    std::vector<std::string> lines;
    // A false result means the input broke the line limit; the complete lines taken are still
    // handled before the connection is dropped.
    bool withinLimit = TakeLines(m_input, lines);
    for (const auto& line : lines) {
        // Handle can end the session (a refused login), and later lines are then ignored.
        if (m_finished)
            return;
        auto message = DecodeLine(line);
        if (!message) {
            withinLimit = false;
            break;
        }
        Handle(*message);
    }
    // The protocol error becomes the bye reason, so Lost reports it as the cause of the
    // disconnect.
    if (!withinLimit && !m_finished) {
        m_byeReason = kReasonProtocolError;
        m_socket->abort();
        Lost();
    }
}

void Visitor::Handle(const std::vector<std::string>& message) {
    const std::string& name = message.front();
    const size_t fields = message.size() - 1;
    // Only the first login answer counts; any later one falls through and is ignored.
    if (name == kMsgLogin && fields >= 1 && !m_loggedIn) {
        auto code = ParseNumber(message[1]);
        if (!code)
            return;
        m_print(CodeLine("login", *code));
        if (*code != kReasonSuccess) {
            Finish(kExitRefused);
            return;
        }
        m_loggedIn = true;
        // Avatars seen before the login answer are printed right after it, in arrival order.
        for (const auto& line : m_earlyLines)
            m_print(line);
        m_earlyLines.clear();
        RunCommands();
    } else if (name == kMsgAdd || name == kMsgChange || name == kMsgDelete) {
        // A delete for a session never added still prints its deleted line.
        auto avatar = DecodeAvatar({message.begin() + 1, message.end()});
        if (!avatar)
            return;
        if (name == kMsgDelete) {
            m_avatars.erase(avatar->session);
            m_print("avatar deleted " + Shown(avatar->name));
        } else {
            // Add and change both record the name, so whisper can find avatars that were first
            // seen through a change.
            m_avatars[avatar->session] = avatar->name;
            std::string line = AvatarLine(name == kMsgAdd ? "added" : "changed", *avatar);
            // The avatars already in view come before the login answer; show them after it.
            if (m_loggedIn) {
                m_print(line);
            } else {
                m_earlyLines.push_back(line);
            }
        }
    } else if (name == kMsgChat && fields == kChatFields) {
        auto type = ParseNumber(message[1]);
        if (!type)
            return;
        // Field 3 is the sender's name and field 4 the text; every chat type except whisper is
        // shown as chat.
        m_print(std::string(*type == kChatWhisper ? "whisper" : "chat") + " from " +
                Shown(message[3]) + ": " + Shown(message[4]));
    } else if (name == kMsgRefused && fields == kRefusedFields) {
        auto code = ParseNumber(message[1]);
        if (!code)
            return;
        m_print(CodeLine("refused", *code));
    } else if (name == kMsgBye && fields == kByeFields) {
        // Only recorded here; the disconnect that follows is reported by Lost, and an unreadable
        // reason counts as a lost connection.
        m_byeReason = ParseNumber(message[1]).value_or(kReasonConnectionLost);
    }
}

void Visitor::Command(const std::string& line) {
    // Queued so that commands given before login, or during a wait, run later in their original
    // order.
    m_commands.push_back(line);
    RunCommands();
}

void Visitor::EndOfInput() {
    m_inputEnded = true;
    RunCommands();
}

void Visitor::RunCommands() {
    // A wait command sets m_waiting and a quit sets m_finished, either of which stops the loop
    // with the rest still queued.
    while (m_loggedIn && !m_finished && !m_waiting && !m_commands.empty()) {
        std::string line = m_commands.front();
        m_commands.pop_front();
        Run(line);
    }
    // Once input has ended and every command has run, the session finishes with code 0 after
    // kLingerMs, so events that arrive meanwhile still print; m_lingering keeps this to one timer.
    if (m_loggedIn && !m_finished && !m_waiting && m_commands.empty() && m_inputEnded &&
        !m_lingering) {
        m_lingering = true;
        QTimer::singleShot(kLingerMs, this, [this] { Finish(kExitOk); });
    }
}

void Visitor::Run(const std::string& line) {
    // The verb runs up to the first space; "say" with nothing after it sends empty text.
    size_t blank = line.find(' ');
    std::string verb = line.substr(0, blank);
    std::string rest = blank == std::string::npos ? std::string() : line.substr(blank + 1);
    if (verb.empty())
        return;
    if (verb == "say") {
        Send(EncodeLine(kMsgSay, {rest}));
    } else if (verb == "whisper") {
        std::string name, text;
        if (!SplitWhisper(rest, name, text)) {
            std::fprintf(stderr, "tallyvisit: usage: whisper NAME TEXT\n");
            return;
        }
        int32_t session = SessionOf(name);
        if (session == 0) {
            std::fprintf(stderr, "tallyvisit: no avatar named %s in view\n", Shown(name).c_str());
            return;
        }
        Send(EncodeLine(kMsgWhisper, {DecimalText(session), text}));
    } else if (verb == "move") {
        auto words = Words(rest);
        std::vector<std::string> numbers;
        for (const auto& word : words)
            if (ParseNumber(word))
                numbers.push_back(word);
        // Every word must be a number, and there must be exactly kMoveFields of them; "move 1 2 x
        // 4" is refused.
        if (words.size() != kMoveFields || numbers.size() != kMoveFields) {
            std::fprintf(stderr, "tallyvisit: usage: move X Y Z YAW\n");
            return;
        }
        Send(EncodeLine(kMsgMove, numbers));
    } else if (verb == "wait") {
        auto ms = ParseNumber(rest);
        if (!ms || *ms < 0) {
            std::fprintf(stderr, "tallyvisit: usage: wait MS\n");
            return;
        }
        // RunCommands stops while this is set; the timer clears it and runs whatever has queued up
        // since.
        m_waiting = true;
        QTimer::singleShot(*ms, this, [this] {
            m_waiting = false;
            RunCommands();
        });
    } else if (verb == "quit") {
        Finish(kExitOk);
    } else {
        std::fprintf(stderr, "tallyvisit: unknown command: %s\n", Shown(verb).c_str());
    }
}

int32_t Visitor::SessionOf(const std::string& name) const {
    // A citizen's or bot's name first, then a tourist's, whose shown name has the quotes.
    for (const std::string& candidate : {NameKey(name), NameKey(TouristShownName(name))})
        for (const auto& [session, shown] : m_avatars)
            if (NameKey(shown) == candidate)
                return session;
    return 0;
}

void Visitor::Send(const std::string& line) {
    // The world would take a longer line for garbage and drop the visitor.
    if (line.size() > kMaxLineBytes) {
        std::fprintf(stderr, "tallyvisit: too long, not sent\n");
        return;
    }
    m_socket->write(line.data(), static_cast<qint64>(line.size()));
    m_socket->write("\n", 1);
    m_socket->flush();
}

void Visitor::Finish(int code) {
    if (m_finished)
        return;
    m_finished = true;
    // Closes gracefully and waits up to kCloseWaitMs, so data written just before quit can reach
    // the world before the exit code is reported. A disconnected signal that arrives now meets
    // m_finished in Lost and does nothing.
    if (m_socket->state() == QAbstractSocket::ConnectedState) {
        m_socket->flush();
        m_socket->disconnectFromHost();
        if (m_socket->state() != QAbstractSocket::UnconnectedState)
            m_socket->waitForDisconnected(kCloseWaitMs);
    }
    m_finish(code);
}

}  // namespace tally::sim
