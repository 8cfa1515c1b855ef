/*
 * Paints the equaliser's bands into an image and turns mouse positions back into bands and steps.
 * Each Draw method rebuilds Image and asks for a repaint, and paintEvent just copies it to the
 * widget. Drawing and hit testing share one geometry: ColumnWidth across, and a scale of 103 steps
 * down. BandLabelsDraw has to prepare an image for every band before DrawSteps or DrawStops run,
 * since they index labels by band number.
 */
#include "effects/equalizer/EqPicture.h"

#include "storage/Numbers.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

const QColor White(0xFF, 0xFF, 0xFF);
const QColor LightGrey(0xE0, 0xE0, 0xE0);
const QColor Red(0xFF, 0, 0); // 0x0000FF as BGR
const QColor StripGrey(0xC0, 0xC0, 0xC0);

int32_t RoundI(double v) { return RoundToInt32(v); }

QFont PrintFont()
{
    QFont f(QStringLiteral("Arial"));
    f.setPointSizeF(8.25);
    return f;
}

} // namespace

EqPicture::EqPicture(QWidget* parent, int w, int h, QColor fill) : QWidget(parent), Image(w, h, QImage::Format_RGB32)
{
    Image.fill(fill);
    // The widget has the image's size, so mouse coordinates serve as image coordinates without
    // conversion.
    setFixedSize(w, h);
    setMouseTracking(true);
}

void EqPicture::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawImage(0, 0, Image);
}

void EqPicture::mousePressEvent(QMouseEvent* e)
{
    if (MouseDown)
        MouseDown(e->button(), int(e->position().x()), int(e->position().y()));
}

void EqPicture::mouseMoveEvent(QMouseEvent* e)
{
    if (MouseMove)
        MouseMove(int(e->position().x()), int(e->position().y()));
}

// A count of 0 is treated as 1, which avoids a division by zero.
double EqPicture::ColumnWidth(int32_t count) const { return double(Image.width()) / double(std::max(count, 1)); }

int32_t EqPicture::ColumnLeft(int32_t band, int32_t count) const { return RoundI(ColumnWidth(count) * (band - 1)); }

// Rounded from the rounded left edge, so a column may end a pixel off its neighbour's start.
int32_t EqPicture::ColumnRight(int32_t band, int32_t count) const
{
    // With 3 bands on 100 pixels the columns start at 0, 33 and 67; band 2 ends at 33 + 33.3,
    // rounded to 66, one short of band 3.
    return RoundI(ColumnLeft(band, count) + ColumnWidth(count));
}

int32_t EqPicture::BandAt(int x, int32_t count) const
{
    // Adding a half makes rounding to nearest act as rounding up: at x = 40 with 3 bands on 100
    // pixels, 1.2 + 0.5 gives band 2. The clamp covers x = 0 and positions outside the picture.
    return std::clamp(RoundI(double(x) / ColumnWidth(count) + 0.5), int32_t(1), std::max(count, int32_t(1)));
}

// 103 steps over h + 1 rows: 51 at the top edge, -51 just below the bottom.
int32_t EqPicture::StepAt(int y) const
{
    // For a height of 205 a step is 2 pixels, so y = 88 gives 51 - 44 = 7, and StepY(7) leads back
    // to 88. The clamp turns the 51 at the top edge into 50.
    const double h = Image.height();
    return std::clamp(RoundI(51.0 - double(y) / (h + 1) * 103.0), int32_t(-50), int32_t(50));
}

int32_t EqPicture::StepY(int32_t step) const { return RoundI(double(Image.height() + 1) / 103.0 * (51 - step)); }

void EqPicture::columnsDraw(int32_t count, const std::vector<QImage>& labels, int h)
{
    Image.fill(White);
    QPainter p(&Image);
    for (int32_t i = 1; i <= count; ++i) {
        const int32_t x = ColumnLeft(i, count);
        p.fillRect(QRect(x, 0, ColumnRight(i, count) - x, h), i % 2 == 1 ? White : LightGrey);
        // Labels are indexed from 1, so the list needs at least count + 1 images.
        const QImage& label = labels[size_t(i)];
        p.drawImage(x, h - label.height(), label);
    }
}

void EqPicture::DrawSteps(const std::vector<int32_t>& steps, const std::vector<QImage>& labels)
{
    const int32_t count = int32_t(steps.size());
    columnsDraw(count, labels, Image.height());
    // An image takes one painter at a time; the one in columnsDraw has ended by its return.
    QPainter p(&Image);
    p.setPen(QColor(0xC0, 0xC0, 0xC0));
    // The 100% line.
    const int32_t y7 = StepY(7);
    p.drawLine(0, y7, Image.width() - 1, y7);
    for (int32_t i = 1; i <= count; ++i) {
        const int32_t x = ColumnLeft(i, count);
        // Three pixels high, centred on the step's row, and painted over the 100% line where they
        // meet.
        p.fillRect(QRect(x, StepY(steps[size_t(i - 1)]) - 1, ColumnRight(i, count) - x, 3), Red);
    }
    p.setPen(Qt::black);
    p.setFont(PrintFont());
    p.drawText(QPoint(0, 12), QStringLiteral(" Click on this picture to change the Eq volume of each band."));
    p.end();
    update();
}

void EqPicture::DrawStops(const std::vector<bool>& stops, const std::vector<QImage>& labels)
{
    const int32_t count = int32_t(stops.size());
    const int h = Image.height() - 1;
    columnsDraw(count, labels, h);
    QPainter p(&Image);
    for (int32_t i = 1; i <= count; ++i) {
        if (!stops[size_t(i - 1)])
            continue;
        const int32_t x = ColumnLeft(i, count);
        p.setPen(Qt::black);
        p.setBrush(QBrush(Qt::black, Qt::DiagCrossPattern));
        // drawRect's outline reaches one pixel beyond the given width and height, so both are cut
        // by one to stay inside the column.
        p.drawRect(QRect(x, 0, ColumnRight(i, count) - x - 1, h - 1));
    }
    p.end();
    update();
}

void EqPicture::DrawStripText(const QString& text)
{
    Image.fill(StripGrey);
    QPainter p(&Image);
    p.setFont(PrintFont());
    p.setPen(Qt::black);
    p.drawText(QRect(0, 0, Image.width(), Image.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
    p.end();
    update();
}

void EqPicture::DrawStripMark(int32_t band, int32_t count)
{
    Image.fill(StripGrey);
    QPainter p(&Image);
    const int32_t x = ColumnLeft(band, count);
    p.setPen(Red);
    // Filling with the strip's own grey leaves just the red outline visible.
    p.setBrush(StripGrey);
    p.drawRect(QRect(x, 0, ColumnRight(band, count) - x - 1, Image.height() - 1));
    p.end();
    update();
}

namespace {

constexpr int LabelWidth = 14;
constexpr int LabelHeight = 64;

// Prints text across a scratch image, then turns it a quarter onto label, so the
// text reads upwards; the label's background shows where nothing was printed.
void BandLabelPrint(const QString& text, QImage& label)
{
    // Width and height are swapped against the label, because the quarter turn swaps them back.
    QImage print(LabelHeight, LabelWidth, QImage::Format_RGB32);
    print.fill(Qt::black);
    {
        // The inner block ends the painter before the pixels are read.
        QPainter p(&print);
        p.setFont(PrintFont());
        p.setPen(QColor(0, 0, 255));
        p.drawText(QRect(0, 0, print.width(), print.height()), Qt::AlignLeft | Qt::AlignTop, text);
    }
    const int h = label.height();
    for (int y = 0; y < print.height(); ++y)
        for (int x = 0; x < print.width(); ++x) {
            const QRgb c = print.pixel(x, y);
            // Black marks the unprinted pixels, so the text must not be black; the mask leaves out
            // the alpha byte, which is set in this format.
            if ((c & 0xFFFFFF) == 0)
                continue;
            // The text's first column goes to the label's bottom row: in a label 64 high, x = 0
            // lands at 63 and x = 63 at 0.
            const int tx = y, ty = h - 1 - x;
            if (tx >= 0 && tx < label.width() && ty >= 0 && ty < h)
                label.setPixel(tx, ty, c);
        }
}

} // namespace

void BandLabelsDraw(const std::vector<int32_t>& edges, std::vector<QImage>& labels)
{
    // Entry 0 is the pattern the others are copied from and belongs to no band. The list grows but
    // isn't cut, so after a smaller count the surplus labels stay unused.
    if (labels.empty())
        labels.emplace_back(LabelWidth, LabelHeight, QImage::Format_RGB32);
    const int32_t count = int32_t(edges.size());
    while (int32_t(labels.size()) <= count)
        labels.push_back(labels[0].copy());
    for (int32_t i = 1; i <= count; ++i) {
        QImage& label = labels[size_t(i)];
        // The same odd and even colours as in columnsDraw, so the label blends into its column.
        label.fill(i % 2 == 1 ? White : LightGrey);
        BandLabelPrint(QStringLiteral(" ") + QString::number(edges[size_t(i - 1)]) + QStringLiteral(" Hz"), label);
    }
}
