#pragma once
// One avatar in view of the bot: the eleven attributes the SDK reports for it.

#include <cstdint>
#include <string>
#include <utility>

#include "world/sdk.h"

namespace tally {

class Avatar {
  public:
    // Each field has a write operation and a read operation.
    void SetGesture(uint8_t value) { m_gesture = value; }
    uint8_t Gesture() const { return m_gesture; }
    void SetVersion(int16_t value) { m_version = value; }
    int16_t Version() const { return m_version; }
    void SetPrivilege(int32_t value) { m_privilege = value; }
    int32_t Privilege() const { return m_privilege; }
    void SetCitizen(int32_t value) { m_citizen = value; }
    int32_t Citizen() const { return m_citizen; }
    void SetType(uint8_t value) { m_type = value; }
    uint8_t Type() const { return m_type; }
    void SetSession(int32_t value) { m_session = value; }
    int32_t Session() const { return m_session; }
    void SetName(std::string value) { m_name = std::move(value); }
    const std::string& Name() const { return m_name; }
    void SetYaw(int16_t value) { m_yaw = value; }
    int16_t Yaw() const { return m_yaw; }
    void SetZ(int32_t value) { m_z = value; }
    int32_t Z() const { return m_z; }
    void SetY(int32_t value) { m_y = value; }
    int32_t Y() const { return m_y; }
    void SetX(int32_t value) { m_x = value; }
    int32_t X() const { return m_x; }

    // Copies the attributes of the current avatar event from the SDK, read by name in the
    // order X, Y, Z, Yaw, Version, Citizen, Type, Gesture, Privilege, Session, and the name
    // last. A value beyond its field's range is stored as the nearest value that fits (an
    // avatar type of 300 as 255, a yaw of 40000 as 32767): the SDK's numbers are wider than
    // some fields, and a wrapped value would look like a different, valid one.
    void ReadFrom(const Sdk& sdk);

  private:
    int32_t m_x = 0;
    int32_t m_y = 0;
    int32_t m_z = 0;
    int16_t m_yaw = 0;
    std::string m_name;
    int32_t m_session = 0;
    uint8_t m_type = 0;
    int32_t m_citizen = 0;
    int32_t m_privilege = 0;
    int16_t m_version = 0;
    uint8_t m_gesture = 0;
};

}  // namespace tally
