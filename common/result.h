#pragma once
// The two plain answers a step gives besides its value: a refusal (the step could not be done,
// and the words say why) and a notice (the step was done, and the operator should know something
// about it). Failures of the program itself stay RuntimeError.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tally {

// Why a step was refused, in words for the person who asked for it.
struct Refusal {
    std::string why;
};

// A value, or the refusal that stands for it. True when it holds the value.
template <typename T>
class Result {
  public:
    Result(T value) : m_value(std::move(value)) {}
    Result(Refusal refusal) : m_why(std::move(refusal.why)) {}

    explicit operator bool() const { return m_value.has_value(); }

    // The value; only when there is one.
    T& operator*() & { return *m_value; }
    const T& operator*() const& { return *m_value; }
    T&& operator*() && { return *std::move(m_value); }
    T* operator->() { return &*m_value; }
    const T* operator->() const { return &*m_value; }

    // Why there is no value; empty when there is one.
    const std::string& Why() const { return m_why; }

  private:
    std::optional<T> m_value;
    std::string m_why;
};

// Something the operator should be told after a step that was done, or nothing. True when there
// is something to tell.
class Notice {
  public:
    Notice() = default;
    explicit Notice(std::string text) : m_text(std::move(text)) {}

    explicit operator bool() const { return !m_text.empty(); }
    const std::string& Text() const { return m_text; }

    // Adds more to tell, after what there is, the two parted by lineBreak.
    void Add(std::string_view more, std::string_view lineBreak) {
        if (more.empty())
            return;
        if (!m_text.empty())
            m_text += lineBreak;
        m_text += more;
    }

  private:
    std::string m_text;
};

}  // namespace tally
