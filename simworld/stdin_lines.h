#pragma once
// Standard input as lines, delivered from the Qt event loop: a pipe or a terminal through a
// socket notifier, a redirected file read whole. Lines are handed over without their line end;
// the end of input is reported once.

#include <QObject>
#include <functional>
#include <memory>
#include <string>

class QSocketNotifier;

namespace tally::sim {

class StdinLines : public QObject {
    Q_OBJECT
  public:
    StdinLines(std::function<void(const std::string&)> onLine, std::function<void()> onEnd,
               QObject* parent = nullptr);
    ~StdinLines() override;

    // Stops delivering lines until Resume (the rest stays buffered).
    void Pause() { m_paused = true; }
    void Resume();

  private:
    void ReadSome();
    void Deliver();

    std::function<void(const std::string&)> m_onLine;
    std::function<void()> m_onEnd;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::string m_buffer;
    bool m_ended = false;
    bool m_endReported = false;
    bool m_paused = false;
    bool m_delivering = false;
};

}  // namespace tally::sim
