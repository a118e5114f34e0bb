#pragma once
// The run-time failure of this program: a number and a description. Handlers choose their
// reaction by number; the description is the standard text of that number, to which a failure
// found in a file adds the place (file name and line).

#include <stdexcept>
#include <string>
#include <string_view>

namespace tally {

// Failure numbers that handlers tell apart.
inline constexpr int kErrInvalidArgument = 5;
inline constexpr int kErrOverflow = 6;
inline constexpr int kErrSubscriptOutOfRange = 9;
inline constexpr int kErrTypeMismatch = 13;
inline constexpr int kErrFileNotFound = 53;
inline constexpr int kErrDiskFull = 61;
inline constexpr int kErrPathFileAccess = 75;
inline constexpr int kErrInvalidPath = 76;
inline constexpr int kErrControlArrayMissing = 340;

// The standard description of each number.
inline constexpr const char* kDescInvalidArgument = "Invalid procedure call or argument";
inline constexpr const char* kDescOverflow = "Overflow";
inline constexpr const char* kDescSubscriptOutOfRange = "Subscript out of range";
inline constexpr const char* kDescTypeMismatch = "Type mismatch";
inline constexpr const char* kDescFileNotFound = "File not found";
inline constexpr const char* kDescDiskFull = "Disk full";
inline constexpr const char* kDescPathFileAccess = "Path/file access error";
inline constexpr const char* kDescInvalidPath = "Invalid path";
inline constexpr const char* kDescControlArrayMissing = "Control array element does not exist";

class RuntimeError : public std::runtime_error {
  public:
    RuntimeError(int number, std::string description)
        : std::runtime_error(description),
          m_number(number),
          m_description(std::move(description)) {}

    int number() const { return m_number; }
    const std::string& description() const { return m_description; }

    // The same failure with the place where it was found added to its description, as in
    // "Subscript out of range (results.txt, line 7)": the number stays, so handlers that decide
    // by number decide the same.
    RuntimeError At(std::string_view file, long long line) const {
        return {m_number,
                m_description + " (" + std::string(file) + ", line " + std::to_string(line) + ")"};
    }

    // The standard failures, each with its usual description.
    static RuntimeError InvalidArgument() { return {kErrInvalidArgument, kDescInvalidArgument}; }
    static RuntimeError Overflow() { return {kErrOverflow, kDescOverflow}; }
    static RuntimeError SubscriptOutOfRange() {
        return {kErrSubscriptOutOfRange, kDescSubscriptOutOfRange};
    }
    static RuntimeError TypeMismatch() { return {kErrTypeMismatch, kDescTypeMismatch}; }
    static RuntimeError FileNotFound() { return {kErrFileNotFound, kDescFileNotFound}; }
    static RuntimeError PathFileAccess() { return {kErrPathFileAccess, kDescPathFileAccess}; }
    static RuntimeError ControlArrayMissing() {
        return {kErrControlArrayMissing, kDescControlArrayMissing};
    }

  private:
    int m_number;
    std::string m_description;
};

}  // namespace tally
