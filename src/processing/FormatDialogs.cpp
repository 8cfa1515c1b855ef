/*
 * Builds two modal dialogs in code: one picks a source for each output channel, the other one of
 * three ways to reach mono. Neither touches audio. The caller reads the list boxes or Choice()
 * once the dialog has hidden. In both, the buttons go to the accept and reject overrides, which
 * leave the hiding to EntryDialog's helpers.
 */
#include "processing/FormatDialogs.h"

#include "platform/ControlName.h"
#include "shell/GuideMessages.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// An arrow pointing right, from a source list to its destination.
QPixmap ArrowPicture()
{
    // A new QPixmap holds undefined pixels, so it is cleared before painting. The shaft ends at x
    // 28, two pixels inside the head that starts at 26, which leaves no gap between them.
    QPixmap pm(40, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 96, 160), 3));
    p.drawLine(3, 8, 28, 8);
    p.setBrush(QColor(0, 96, 160));
    // Without a pen the head keeps its exact outline; the 3 pixel pen would widen it.
    p.setPen(Qt::NoPen);
    const QPointF head[3] = {{26, 2}, {38, 8}, {26, 14}};
    p.drawPolygon(head, 3);
    return pm;
}

QComboBox* List(QWidget* parent, const char* name, const QStringList& items)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    c->setEditable(false);
    c->addItems(items);
    return c;
}

} // namespace

// CustomizeWindowHint drops the default title bar buttons, so just those named here are asked for,
// the close button among them. The fixed size takes 15 twips to the pixel: 5160 / 15 = 344 and
// 2460 / 15 = 164.
ChnMixFrm::ChnMixFrm(QWidget* parent)
    : EntryDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                              | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("ChnMixFrm"));
    setWindowTitle(QStringLiteral(" Channel Mix"));
    setModal(true);
    // The order matters: each entry stands at the index of its ChannelMixSource code, from Left at
    // 0 to Silence at 6. A new or moved entry needs the same change in that enum.
    const QStringList sources{QStringLiteral("Left"),         QStringLiteral("Right"),
                              QStringLiteral("Average"),      QStringLiteral("Left + Right"),
                              QStringLiteral("Left - Right"), QStringLiteral("Right - Left"),
                              QStringLiteral("Silence")};
    LeftSrcCmb = List(this, "LeftSrcCmb", sources);
    RightSrcCmb = List(this, "RightSrcCmb", sources);
    // The destination lists hold one entry each, so the source lists are the only real choice.
    LeftDescCmb = List(this, "LeftDescCmb", {QStringLiteral("Left")});
    RightDescCmb = List(this, "RightDescCmb", {QStringLiteral("Right")});
    // Index 2 is Average, the same source ChannelMixCodeRead falls back to.
    LeftSrcCmb->setCurrentIndex(2);
    RightSrcCmb->setCurrentIndex(2);
    LeftDescCmb->setCurrentIndex(0);
    RightDescCmb->setCurrentIndex(0);

    // Made without a parent; the dialog takes over this layout when addLayout puts it into top.
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Source Audio:"), this), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Destination Channel:"), this), 0, 2);
    const QPixmap arrow = ArrowPicture();
    for (int row = 1; row <= 2; ++row) {
        auto* pic = new QLabel(this);
        pic->setPixmap(arrow);
        grid->addWidget(row == 1 ? LeftSrcCmb : RightSrcCmb, row, 0);
        grid->addWidget(pic, row, 1);
        grid->addWidget(row == 1 ? LeftDescCmb : RightDescCmb, row, 2);
    }
    OkBtn = new QPushButton(QStringLiteral("OK"), this);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    OkBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    connect(OkBtn, &QPushButton::clicked, this, &ChnMixFrm::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &ChnMixFrm::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(new QLabel(QStringLiteral("Choose a source for Left and Right click OK."), this), 1);
    buttons->addWidget(OkBtn);
    buttons->addWidget(CancelBtn);
    auto* top = new QVBoxLayout(this);
    top->addLayout(grid);
    top->addLayout(buttons);
    // 5160 x 2460 twips.
    setFixedSize(344, 164);
}

void ChnMixFrm::accept() { hideAfterOk(); }

// Qt sends Esc and the close box through reject() as well, so this override covers them along with
// the Cancel button.
void ChnMixFrm::reject() { hideAfterCancel(); }

// Unlike Channel Mix, this dialog asks for no close button, which leaves Cancel and Esc as the
// ways out without OK.
CompMonoFrm::CompMonoFrm(QWidget* parent)
    : EntryDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("CompMonoFrm"));
    setWindowTitle(QStringLiteral("Convert to Mono"));
    setModal(true);
    auto* top = new QVBoxLayout(this);
    top->addWidget(new QLabel(QStringLiteral("Choose your option:"), this));
    // The position of a caption is the number Choice() returns: 0 right, 1 left, 2 merge.
    const char* const captions[3] = {"Trench Right Channel", "Trench Left Channel", "Merge Both Channels"};
    for (int i = 0; i < 3; ++i) {
        MonoOpn[i] = new QRadioButton(QLatin1String(captions[i]), this);
        MonoOpn[i]->setObjectName(ControlName("MonoOpn", i));
        MonoOpn[i]->installEventFilter(this);
        top->addWidget(MonoOpn[i]);
    }
    // One button is checked from the start, and radio buttons under one parent exclude each other,
    // so a choice is there even if the user just presses Enter.
    MonoOpn[0]->setChecked(true);
    OkBtn = new QPushButton(QStringLiteral("Ok"), this);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    OkBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    connect(OkBtn, &QPushButton::clicked, this, &CompMonoFrm::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &CompMonoFrm::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(OkBtn);
    buttons->addWidget(CancelBtn);
    top->addLayout(buttons);
    // The dialog filters its own events too, so moves over its bare area reach eventFilter. Mouse
    // tracking is needed for that, as Qt otherwise reports moves only while a button is held.
    installEventFilter(this);
    setMouseTracking(true);
    // 2850 x 2280 twips.
    setFixedSize(190, 152);
}

int CompMonoFrm::Choice() const
{
    // The loop finds the one checked button; 0, the starting choice, is the answer if none is.
    for (int i = 0; i < 3; ++i)
        if (MonoOpn[i]->isChecked())
            return i;
    return 0;
}

void CompMonoFrm::accept() { hideAfterOk(); }

void CompMonoFrm::reject() { hideAfterCancel(); }

// A mouse move passes an empty text to StatusGuideShow. The event then goes on to QDialog, so the
// buttons still get their moves.
bool CompMonoFrm::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::MouseMove)
        StatusGuideShow(QString());
    return QDialog::eventFilter(watched, e);
}
