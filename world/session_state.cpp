#include "world/session_state.h"

#include <algorithm>
#include <array>
#include <utility>

#include "common/failure.h"
#include "common/numbers.h"
#include "common/text.h"

namespace tally {
namespace {

struct Reason {
    int16_t code;
    const char* text;
};

// The SDK's reason codes that the operator may see, in ascending order. The texts are shown as
// they stand, spelling included.
constexpr auto kReasons = std::to_array<Reason>({
    {0, "Success"},
    {1, "Citizenship expired"},
    {3, "No such citizen"},
    {4, "Bad message length"},
    {13, "Invalid password"},
    {17, "Server out of memory"},
    {27, "World not running"},
    {31, "Not logged in"},
    {32, "Unauthorized"},
    {42, "No such acting citizen"},
    {43, "Invalid privilege password"},
    {58, "Must upgrade"},
    {59, "Bot limit exceeded"},
    {66, "No such ejection"},
    {67, "No such session"},
    {77, "Citizenship disabled"},
    {107, "Name already used"},
    {108, "Name contains invalid character"},
    {109, "Name contains invlalid blank"},
    {111, "Name ends with blank"},
    {112, "Name too long"},
    {113, "Name too short"},
    {114, "Name unused"},
    {115, "Password too long"},
    {116, "Password too short"},
    {117, "Password is wrong"},
    {128, "Privilege password is too short"},
    {204, "Could not find old element"},
    {211, "Can't change owner"},
    {216, "Can't build here"},
    {232, "Not allowed"},
    {300, "Encroachment"},
    {301, "No such object"},
    {302, "Not delete owner"},
    {303, "Too many bytes"},
    {306, "Unregistered object"},
    {308, "Element already exists"},
    {310, "No build rights"},
    {311, "Out of bounds"},
    {313, "Restricted object"},
    {314, "Restricted area"},
    {400, "Out of memory"},
    {401, "Not yet"},
    {402, "Timeout"},
    {403, "Null pointer"},
    {404, "Unable to contact universe"},
    {405, "Unable to contact world"},
    {406, "Invalid world name"},
    {415, "Send failed"},
    {416, "Receive failed"},
    {421, "Stream empty"},
    {422, "Stream message too long"},
    {423, "World name too long"},
    {426, "Message too long"},
    {429, "Unable to connect"},
    {439, "No Internet connection"},
    {442, "Unable to initialize network"},
    {443, "Incorrect message length"},
    {444, "Not initialized"},
    {445, "No instance"},
    {446, "Out buffer full"},
    {447, "Invalid callback"},
    {448, "Invalid attribute"},
    {449, "Type mismatch"},
    {450, "String too long"},
    {451, "Read only"},
    {453, "Invalid instance"},
    {454, "Version mismatch"},
    {461, "In buffer full"},
    {463, "Protocol error"},
    {464, "Query in progress"},
    {466, "Ejected"},
    {467, "Not welcome"},
    {471, "Connection lost"},
    {474, "Not available"},
});

constexpr bool ReasonsAscending() {
    for (size_t i = 1; i < kReasons.size(); ++i)
        if (kReasons[i - 1].code >= kReasons[i].code)
            return false;
    return true;
}
static_assert(ReasonsAscending(), "the reason table is searched by halves");

// One parse of a location string. Positions are 1-based, as in the rules below; the markers
// and the separators are ASCII, so bytes and characters give the same tokens.
class LocationParser {
  public:
    LocationParser(std::string text, SessionState& state)
        : m_text(std::move(text)), m_state(state) {}

    void Run() {
        if (Contains('n') && Contains('s'))
            return Refuse();
        if (Contains('w') && Contains('e'))
            return Refuse();

        m_state.StartYaw = 0;
        m_state.StartX = 0;
        m_state.StartZ = 0;
        m_state.StartY = 0;
        try {
            ReadValues();
            ReadYaw();
            if (m_westEast == kUnsetPlaneMarker || m_northSouth == kUnsetPlaneMarker ||
                (m_state.StartYaw != 0 && m_altitude == kUnsetAltitudeMarker))
                return Refuse();
            m_state.StartX = RoundToInt32(kCoordinateScale * m_westEast);
            m_state.StartY = RoundToInt32(kCoordinateScale * m_altitude);
            if (m_altitude == kUnsetAltitudeMarker)
                m_state.StartY = 0;
            m_state.StartZ = RoundToInt32(kCoordinateScale * m_northSouth);
            m_state.LocationError = kLocationValid;
        } catch (const RuntimeError& failure) {
            m_state.LocationError = static_cast<int16_t>(NumberOf(failure.Number()));
        }
    }

  private:
    size_t Length() const { return m_text.size(); }
    char At(size_t position) const { return m_text[position - 1]; }
    bool Contains(char c) const { return m_text.find(c) != std::string::npos; }
    void Refuse() { m_state.LocationError = kLocationRefused; }

    // The number just before the letter at position i: walk down to the first blank (or, for
    // the altitude, the first "-") or to position 1; the token runs from there up to the
    // letter, the stopping character included.
    double TokenBefore(size_t i, bool stopAtMinus) const {
        size_t j = i;
        while (j > 1 && At(j) != ' ' && !(stopAtMinus && At(j) == '-'))
            --j;
        return LeadingNumber(std::string_view(m_text).substr(j - 1, i - j));
    }

    void ReadValues() {
        for (size_t i = 1; i <= Length(); ++i) {
            char c = At(i);
            if (c == 'e' || (c == 'w' && !m_westEastRead)) {
                double value = TokenBefore(i, false);
                m_westEast = (c == 'e') ? -value : value;
                m_westEastRead = true;
            } else if (c == 's' || (c == 'n' && !m_northSouthRead)) {
                double value = TokenBefore(i, false);
                m_northSouth = (c == 's') ? -value : value;
                m_northSouthRead = true;
            } else if (c == 'a' && !m_altitudeRead) {
                m_altitude = TokenBefore(i, true);
                m_altitudeRead = true;
            }
        }
    }

    // The yaw is the last token, read when the walk back from the end meets a blank (or the
    // start) before any direction letter.
    void ReadYaw() {
        size_t k = Length();
        while (k >= 1) {
            char c = At(k);
            if (c == 'e' || c == 'w' || c == 'n' || c == 's') {
                m_state.StartYaw = 0;
                return;
            }
            if (c == ' ')
                break;
            --k;
        }
        m_state.StartYaw =
            RoundToInt32(kYawScale * LeadingNumber(std::string_view(m_text).substr(k)));
    }

    std::string m_text;
    SessionState& m_state;
    double m_westEast = kUnsetPlaneMarker;
    double m_northSouth = kUnsetPlaneMarker;
    double m_altitude = kUnsetAltitudeMarker;
    bool m_westEastRead = false;
    bool m_northSouthRead = false;
    bool m_altitudeRead = false;
};

}  // namespace

void ParseLocation(std::string_view text, SessionState& state) {
    LocationParser(AsciiLower(text), state).Run();
}

std::string_view ReasonTextFor(int64_t code) {
    auto it = std::lower_bound(kReasons.begin(), kReasons.end(), code,
                               [](const Reason& r, int64_t c) { return r.code < c; });
    if (it != kReasons.end() && it->code == code)
        return it->text;
    return kUndefinedReason;
}

void ReasonText(int64_t code, SessionState& state) {
    state.LastReason = ReasonTextFor(code);
}

}  // namespace tally
