#pragma once
// The run-time failure of this program: a number and a description. Handlers choose their
// reaction by number (never by comparing description texts); the description is what the
// operator reads.

#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tally {

// Every failure the program raises or tells apart, with its description in FailureText. The
// numbers are part of what the operator sees ("error 9: ..."): NumberOf gives the one to show or
// store.
enum class Failure : int {
    InvalidArgument = 5,
    Overflow = 6,
    SubscriptOutOfRange = 9,
    TypeMismatch = 13,
    FileNotFound = 53,
    DiskFull = 61,
    PathFileAccess = 75,
    InvalidPath = 76,
    ControlArrayMissing = 340,
    ObjectAlreadyLoaded = 360,
    CannotUnloadTemplate = 362,
    DuplicateKey = 457,
};

constexpr int NumberOf(Failure failure) {
    return static_cast<int>(failure);
}

// The description of a failure, as the operator reads it.
constexpr std::string_view FailureText(Failure failure) {
    switch (failure) {
        case Failure::InvalidArgument:
            return "Invalid procedure call or argument";
        case Failure::Overflow:
            return "Overflow";
        case Failure::SubscriptOutOfRange:
            return "Subscript out of range";
        case Failure::TypeMismatch:
            return "Type mismatch";
        case Failure::FileNotFound:
            return "File not found";
        case Failure::DiskFull:
            return "Disk full";
        case Failure::PathFileAccess:
            return "Path/file access error";
        case Failure::InvalidPath:
            return "Invalid path";
        case Failure::ControlArrayMissing:
            return "Control array element does not exist";
        case Failure::ObjectAlreadyLoaded:
            return "Object already loaded";
        case Failure::CannotUnloadTemplate:
            return "Can't unload controls created at design time";
        case Failure::DuplicateKey:
            return "This key is already associated with an element of this collection";
    }
    return "Application-defined or object-defined error";
}

class RuntimeError : public std::runtime_error {
  public:
    // A failure of the list, with its usual description.
    explicit RuntimeError(Failure failure)
        : RuntimeError(failure, std::string(FailureText(failure))) {}
    // A failure of the list whose description says more (where it happened, for example).
    RuntimeError(Failure failure, std::string description)
        : std::runtime_error(description),
          m_failure(failure),
          m_description(std::move(description)) {}

    Failure Number() const { return m_failure; }
    const std::string& Description() const { return m_description; }

    // The same failure with the place where it was found added to its description, as in
    // "Subscript out of range (results.txt, line 7)": the number stays, so handlers that decide
    // by number decide the same.
    RuntimeError At(std::string_view file, long long line) const {
        return {m_failure,
                m_description + " (" + std::string(file) + ", line " + std::to_string(line) + ")"};
    }

    // The standard failures, each with its usual description.
    static RuntimeError InvalidArgument() { return RuntimeError(Failure::InvalidArgument); }
    static RuntimeError Overflow() { return RuntimeError(Failure::Overflow); }
    static RuntimeError SubscriptOutOfRange() { return RuntimeError(Failure::SubscriptOutOfRange); }
    static RuntimeError TypeMismatch() { return RuntimeError(Failure::TypeMismatch); }
    static RuntimeError FileNotFound() { return RuntimeError(Failure::FileNotFound); }
    static RuntimeError PathFileAccess() { return RuntimeError(Failure::PathFileAccess); }
    static RuntimeError ControlArrayMissing() { return RuntimeError(Failure::ControlArrayMissing); }

  private:
    Failure m_failure;
    std::string m_description;
};

// What the operator reads of any failure: a RuntimeError's description, else the failure's own
// text.
inline std::string DescriptionOf(const std::exception& failure) {
    if (const auto* runtime = dynamic_cast<const RuntimeError*>(&failure))
        return runtime->Description();
    return failure.what();
}

}  // namespace tally
