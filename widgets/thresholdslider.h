#pragma once

#include <QSlider>

#include <cstdint>

// Slider of a colour threshold. A green/yellow slider keeps its value at or
// below Limit, a yellow/red slider at or above it; Limit is the partner
// threshold plus or minus one, so the two thresholds never cross.
class ThresholdSlider : public QSlider
{
    Q_OBJECT
    Q_PROPERTY(uint8_t Limit READ Limit WRITE setLimit)
    Q_PROPERTY(bool GrYeLimit READ GrYeLimit WRITE setGrYeLimit)

public:
    explicit ThresholdSlider(QWidget *parent = nullptr);

    uint8_t Limit() const { return m_limit; }
    void setLimit(uint8_t limit) { m_limit = limit; }
    bool GrYeLimit() const { return m_grYeLimit; }
    void setGrYeLimit(bool grYe) { m_grYeLimit = grYe; }

    // Position and limit from a parameter record.
    void setValueAndLimit(int value, int limit);

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void ThresholdChanged(int NewValue);
    void MouseEventUp(int Value);

public slots:
    void reemitValueChanged(int NewValue);
    void setValueFromSpinbox(int NewValue);

private:
    bool withinLimit(uint8_t v) const;
    uint8_t boundToLimit(uint8_t v) const;

    uint8_t m_limit = 0;
    uint8_t m_accepted = 0;
    bool m_grYeLimit = false;
};
