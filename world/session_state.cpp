#include "world/session_state.h"

#include <algorithm>
#include <array>
#include <utility>

#include "common/failure.h"
#include "common/numbers.h"
#include "common/text.h"
#include "world/reasons.h"

namespace tally {
namespace {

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

        m_state.startYaw = 0;
        m_state.startX = 0;
        m_state.startZ = 0;
        m_state.startY = 0;
        try {
            ReadValues();
            ReadYaw();
            if (m_westEast == kUnsetPlaneMarker || m_northSouth == kUnsetPlaneMarker ||
                (m_state.startYaw != 0 && m_altitude == kUnsetAltitudeMarker))
                return Refuse();
            m_state.startX = RoundToInt32(kCoordinateScale * m_westEast);
            m_state.startY = RoundToInt32(kCoordinateScale * m_altitude);
            if (m_altitude == kUnsetAltitudeMarker)
                m_state.startY = 0;
            m_state.startZ = RoundToInt32(kCoordinateScale * m_northSouth);
            m_state.locationError = kLocationValid;
        } catch (const RuntimeError& failure) {
            m_state.locationError = static_cast<int16_t>(NumberOf(failure.Number()));
        }
    }

  private:
    size_t Length() const { return m_text.size(); }
    char At(size_t position) const { return m_text[position - 1]; }
    bool Contains(char c) const { return m_text.find(c) != std::string::npos; }
    void Refuse() { m_state.locationError = kLocationRefused; }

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
                m_state.startYaw = 0;
                return;
            }
            if (c == ' ')
                break;
            --k;
        }
        m_state.startYaw =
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
    auto it = std::lower_bound(kReasonTable.begin(), kReasonTable.end(), code,
                               [](const ReasonEntry& r, int64_t c) { return r.code < c; });
    if (it != kReasonTable.end() && it->code == code)
        return it->text;
    return kUndefinedReason;
}

void ReasonText(int64_t code, SessionState& state) {
    state.lastReason = ReasonTextFor(code);
}

}  // namespace tally
