/*
 * Creates the window's widgets at fixed pixel positions and keeps pointers to them. The window
 * passed in becomes their Qt parent and deletes them, so the pointers own nothing. No signal is
 * connected here; that is left to the caller once Build has returned. The curve items of the Set
 * From submenu are added by a separate call that takes effect once.
 */
#include "effects/equalizer/EqlizControls.h"

#include "effects/equalizer/EqPicture.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

void EqlizControls::Build(QDialog& window)
{
    const QColor white(0xFF, 0xFF, 0xFF), stripGrey(0xC0, 0xC0, 0xC0);
    Label1 = new QLabel(QStringLiteral("No of Bands:"), &window);
    Label1->setGeometry(4, 6, 72, 16);
    BandChgAroScrol = new QScrollBar(Qt::Horizontal, &window);
    // The value is a direction, not a count: from the resting 0 an arrow click gives -1 or 1.
    BandChgAroScrol->setRange(-1, 1);
    BandChgAroScrol->setValue(0);
    BandChgAroScrol->setGeometry(78, 4, 64, 20);
    NoofBand_Txt = new QLineEdit(&window);
    // Made after the bar and so stacked above it. The bar spans x 78 to 142 and the box 94 to 126,
    // which leaves 16 pixels of the bar free at each end.
    NoofBand_Txt->setGeometry(94, 4, 32, 20);
    NoofBand_Txt->setAlignment(Qt::AlignCenter);
    QFont small(QStringLiteral("Arial"));
    small.setPointSizeF(8.25);
    for (int i = 0; i < 2; ++i) {
        DisplayLbl[size_t(i)] = new QLabel(&window);
        DisplayLbl[size_t(i)]->setFont(small);
        DisplayLbl[size_t(i)]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        DisplayLbl[size_t(i)]->setGeometry(i == 0 ? 250 : 368, 6, 110, 16);
    }
    EqalizPic = new EqPicture(&window, 480, 130, white);
    EqalizPic->move(2, 28);
    BndPasLbl =
        new QLabel(QStringLiteral("Band Pass or Stop: (Checked is stop. Click on this picture to toggle)"), &window);
    BndPasLbl->setGeometry(2, 28, 480, 16);
    BandPassPic = new EqPicture(&window, 480, 112, white);
    // Both mode pictures end at y 158 (28 + 130 and 46 + 112), just above the play strip at 162.
    // They overlap, so only one may be visible at a time.
    BandPassPic->move(2, 46);
    BandPlayPic = new EqPicture(&window, 480, 26, stripGrey);
    BandPlayPic->move(2, 162);
    OK_Btn = new QPushButton(QStringLiteral("OK"), &window);
    OK_Btn->setDefault(true);
    OK_Btn->setGeometry(330, 200, 72, 26);
    Cancel_Btn = new QPushButton(QStringLiteral("Cancel"), &window);
    Cancel_Btn->setGeometry(408, 200, 72, 26);
    ToolTipTimer = new QTimer(&window);
    ToolTipTimer->setInterval(10000);
    // Each start gives one tick after 10000 ms; Build itself does not start it.
    ToolTipTimer->setSingleShot(true);

    EqalizPopUpMnu = new QMenu(&window);
    EqalizSetFromSub = EqalizPopUpMnu->addMenu(QStringLiteral("Set From ..."));
    EqalizSetFromMnu[0] = EqalizSetFromSub->addAction(QStringLiteral("[none]"));
    EqalizAllZeroMnu = EqalizPopUpMnu->addAction(QStringLiteral("All 100%"));
    EqalizReverseMnu = EqalizPopUpMnu->addAction(QStringLiteral("Reverse"));
    EqalizInvertMnu = EqalizPopUpMnu->addAction(QStringLiteral("Invert"));
}

bool EqlizControls::SetFromItemsAdd()
{
    // Slot 1 tells whether the items exist. Since true comes back only once, a caller can connect
    // the new actions on true without connecting them twice.
    if (EqalizSetFromMnu[1])
        return false;
    const QString q = QStringLiteral("\"");
    const QString captions[4] = {q + QStringLiteral("V") + q + QStringLiteral(" - Middle"),
                                 q + QStringLiteral("A") + q + QStringLiteral(" - Middle"),
                                 QStringLiteral("Increasing Straight"), QStringLiteral("Decreasing Straight")};
    for (size_t i = 1; i <= 4; ++i)
        EqalizSetFromMnu[i] = EqalizSetFromSub->addAction(captions[i - 1]);
    EqalizSetFromMnu[0]->setVisible(false);
    return true;
}
