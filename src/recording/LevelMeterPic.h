#pragma once
// One vertical level meter: a bar rising from the bottom in the colour of the
// chunk's state.

#include <QWidget>

#include <cstdint>

class LevelMeterPic : public QWidget {
    Q_OBJECT
public:
    explicit LevelMeterPic(QWidget* parent = nullptr);
    void Clear();
    // barTop: pixels from the top; colour a BGR value.
    void DrawBar(double barTop, uint32_t colour);
    void SetBackColor(uint32_t colour);
    double BarTop() const { return barTop_; }
    bool HasBar() const { return hasBar_; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    double barTop_ = 0;
    uint32_t colour_ = 0;
    bool hasBar_ = false;
};
