#pragma once
// The bar meter: a horizontal bar whose length shows a level from 0 to 100.

#include <QWidget>
#include <cstdint>

namespace tally {

inline constexpr int16_t kMeterMin = 0;
inline constexpr int16_t kMeterMax = 100;

class BarMeter : public QWidget {
    Q_OBJECT

  public:
    explicit BarMeter(QWidget* parent = nullptr);

    int16_t Level() const { return m_level; }
    void SetLevel(int16_t level);

    // A new meter with this one's settings (place, size, level, colours), same parent.
    BarMeter* Copy() const;

    // Width in pixels of the filled part for the current level inside the given inner width.
    static int FilledWidth(int innerWidth, int16_t level);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    int16_t m_level = 0;
};

}  // namespace tally
