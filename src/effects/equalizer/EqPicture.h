#pragma once
// A picture box of the equaliser window: an image the window draws on, shown as it
// is, reporting the mouse. It knows the band columns laid across it (equal widths,
// band 1 leftmost) and draws the window's three pictures: the gain steps, the
// stopped bands and the play strip.

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

class EqPicture : public QWidget {
public:
    EqPicture(QWidget* parent, int w, int h, QColor fill);
    QImage Image;
    std::function<void(Qt::MouseButton, int x, int y)> MouseDown;
    std::function<void(int x, int y)> MouseMove;

    // Columns of count bands: band b spans ColumnLeft(b) to ColumnRight(b).
    double ColumnWidth(int32_t count) const;
    int32_t ColumnLeft(int32_t band, int32_t count) const;
    int32_t ColumnRight(int32_t band, int32_t count) const;
    // The band under x, 1..count.
    int32_t BandAt(int x, int32_t count) const;
    // The gain step -50..50 under y; StepY is where step's bar stands.
    int32_t StepAt(int y) const;
    int32_t StepY(int32_t step) const;

    // Each drawing repaints the whole image. labels[b] is band b's upright label.
    void DrawSteps(const std::vector<int32_t>& steps, const std::vector<QImage>& labels);
    void DrawStops(const std::vector<bool>& stops, const std::vector<QImage>& labels);
    void DrawStripText(const QString& text);
    void DrawStripMark(int32_t band, int32_t count);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    // White and grey columns, each with its label at the foot of h rows.
    void columnsDraw(int32_t count, const std::vector<QImage>& labels, int h);
};

// labels[1..edges.size()] become the bands' upright labels ("<edge> Hz" reading
// upwards on alternating backgrounds); labels[0] is the template and stays.
void BandLabelsDraw(const std::vector<int32_t>& edges, std::vector<QImage>& labels);
