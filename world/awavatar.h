#pragma once
// One avatar in view of the bot: the eleven attributes the SDK reports for it.

#include <cstdint>
#include <string>
#include <utility>

#include "world/sdk.h"

namespace tally {

class AWAvatar {
  public:
    // Each field has a write operation (its argument vData) and a read operation.
    void SetGesture(uint8_t vData) { m_gesture = vData; }
    uint8_t Gesture() const { return m_gesture; }
    void SetVersion(int16_t vData) { m_version = vData; }
    int16_t Version() const { return m_version; }
    void SetPrivilege(int32_t vData) { m_privilege = vData; }
    int32_t Privilege() const { return m_privilege; }
    void SetCitizen(int32_t vData) { m_citizen = vData; }
    int32_t Citizen() const { return m_citizen; }
    void SetavType(uint8_t vData) { m_avType = vData; }
    uint8_t avType() const { return m_avType; }
    void SetSession(int32_t vData) { m_session = vData; }
    int32_t Session() const { return m_session; }
    void SetavName(std::string vData) { m_avName = std::move(vData); }
    const std::string& avName() const { return m_avName; }
    void SetYaw(int16_t vData) { m_yaw = vData; }
    int16_t Yaw() const { return m_yaw; }
    void SetZ(int32_t vData) { m_z = vData; }
    int32_t Z() const { return m_z; }
    void SetY(int32_t vData) { m_y = vData; }
    int32_t Y() const { return m_y; }
    void SetX(int32_t vData) { m_x = vData; }
    int32_t X() const { return m_x; }

    // Copies the attributes of the current avatar event from the SDK, read by name in the
    // order X, Y, Z, Yaw, Version, Citizen, Type, Gesture, Privilege, Session, and the name
    // last. A value beyond its field's range is stored as the nearest value that fits (an
    // avatar type of 300 as 255, a yaw of 40000 as 32767): the SDK's numbers are wider than
    // some fields, and a wrapped value would look like a different, valid one.
    void GetData(const Sdk& obj);

  private:
    int32_t m_x = 0;
    int32_t m_y = 0;
    int32_t m_z = 0;
    int16_t m_yaw = 0;
    std::string m_avName;
    int32_t m_session = 0;
    uint8_t m_avType = 0;
    int32_t m_citizen = 0;
    int32_t m_privilege = 0;
    int16_t m_version = 0;
    uint8_t m_gesture = 0;
};

}  // namespace tally
