/*
 * Shows the program's name, version and authorship in a dialog of fixed size, and sends a short
 * hint to the status guide for whatever is under the pointer. The constructor places the controls
 * by hand and then installs the dialog as event filter on itself and all of its children. From
 * there eventFilter() sees their mouse and focus events first and uses StatusHintFor() to choose
 * the hint. The member pointers exist so that these two methods can recognise the controls.
 */
#include "shell/About_Frm.h"

#include "platform/Dialogs.h"
#include "shell/GuideMessages.h"

#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>

#ifndef SV_VERSION
#error "SV_VERSION is set by the build from the project's version"
#endif

namespace {

QPixmap logo()
{
    QPixmap pm(32, 32);
    // A new pixmap has undefined content, so it must be filled before the rounded corners can show
    // through.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(80, 100, 120));
    p.drawRoundedRect(QRectF(0.5, 0.5, 31, 31), 5, 5);
    p.setPen(QPen(QColor(255, 255, 0), 1.5));
    // Half-heights of the bars around the middle line y = 16: the tallest, 13, runs from 3 to 29.
    const int heights[] = {3, 7, 12, 6, 10, 4, 9, 13, 5, 8, 11, 4, 7, 2};
    // The count must match the array. The bars lie 1.9 apart, from x = 3.5 to x = 28.2, which
    // keeps them inside the rounded square.
    for (int i = 0; i < 14; ++i) {
        const qreal x = 3.5 + i * 1.9;
        p.drawLine(QPointF(x, 16 - heights[i]), QPointF(x, 16 + heights[i]));
    }
    return pm;
}

QPlainTextEdit* readOnlyBox(const QString& name, const QString& text, QWidget* parent)
{
    auto* box = new QPlainTextEdit(parent);
    box->setObjectName(name);
    box->setReadOnly(true);
    box->setPlainText(text);
    // Over the text, mouse events go to the viewport and not to the box itself, so tracking is
    // needed there.
    box->viewport()->setMouseTracking(true);
    return box;
}

} // namespace

// With CustomizeWindowHint only the listed decorations are asked for, so there is a title bar but
// no close button.
About_Frm::About_Frm(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("About_Frm"));
    setWindowTitle(QStringLiteral(" About ") + QLatin1String(ProgramTitle));
    setFixedSize(408, 359);

    auto* img = new QLabel(this);
    img->setObjectName(QStringLiteral("imgLogo"));
    img->setPixmap(logo());
    img->setGeometry(12, 12, 32, 32);

    auto* byline = new QLabel(QStringLiteral("Audio waveform editor"), this);
    byline->setObjectName(QStringLiteral("Label1(1)"));
    byline->setTextFormat(Qt::PlainText);
    byline->setGeometry(56, 8, 340, 16);

    auto* title = new QLabel(QLatin1String(ProgramTitle), this);
    title->setObjectName(QStringLiteral("AppTitleLbl"));
    title->setTextFormat(Qt::PlainText);
    QFont big = title->font();
    big.setPointSize(18);
    big.setBold(true);
    title->setFont(big);
    QPalette darkRed = title->palette();
    darkRed.setColor(QPalette::WindowText, QColor(192, 0, 0));
    title->setPalette(darkRed);
    title->setGeometry(56, 24, 340, 34);

    // QStringLiteral accepts only a literal, so the build has to define SV_VERSION with its
    // quotes.
    auto* version = new QLabel(QStringLiteral("Version ") + QStringLiteral(SV_VERSION), this);
    version->setObjectName(QStringLiteral("open_lbl"));
    version->setTextFormat(Qt::PlainText);
    version->setGeometry(56, 62, 340, 16);
    openLbl_ = version;

    auto* frame = new QGroupBox(QStringLiteral("Copyright (C) the ") + QLatin1String(ProgramTitle)
                                    + QStringLiteral(" authors"),
                                this);
    frame->setObjectName(QStringLiteral("Frame1(0)"));
    frame->setGeometry(12, 92, 384, 212);

    ch_ = readOnlyBox(QStringLiteral("ch"),
                      QLatin1String(ProgramTitle)
                          + QStringLiteral(" is written by the Sonvera Wave Editor authors.\n"
                                           "It is built with Qt 6 and SDL 2."),
                      frame);
    ch_->setToolTip(QStringLiteral("Author"));
    ch_->setGeometry(10, 24, 364, 110);

    infoTxt_ = readOnlyBox(QStringLiteral("InfoTxt"),
                           QStringLiteral("Questions and help: see the help pages\n"
                                          "(Help menu, \"Main Help Page\")."),
                           frame);
    infoTxt_->setGeometry(10, 142, 364, 58);

    ok_ = new QPushButton(QStringLiteral("OK"), this);
    ok_->setObjectName(QStringLiteral("OK"));
    ok_->setDefault(true);
    ok_->setGeometry(160, 320, 88, 27);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);

    // Without tracking, move events arrive only while a button is held down, and hovering would
    // give no hints.
    setMouseTracking(true);
    // The dialog filters its own events too, so that the bare area between the controls is handled
    // in the same place.
    installEventFilter(this);
    // Has to stay after the last control is made: the search covers nested children and viewports,
    // but a widget added later would get neither tracking nor the filter.
    for (QWidget* w : findChildren<QWidget*>()) {
        w->setMouseTracking(true);
        w->installEventFilter(this);
    }
}

bool About_Frm::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseMove: {
        // A move a control ignores travels on to its parents; only the widget under
        // the pointer gives the hint.
        QWidget* under = childAt(mapFromGlobal(static_cast<QMouseEvent*>(event)->globalPosition().toPoint()));
        // childAt() returns nullptr over the bare dialog, and then the dialog itself counts as the
        // widget under the pointer.
        if (watched == (under ? under : this))
            StatusHintFor(watched);
        break;
    }
    case QEvent::MouseButtonRelease:
        // Compared with the viewport, since that is where a click on the text arrives.
        if (watched == ch_->viewport())
            StatusGuideShow(QStringLiteral("Author"));
        break;
    case QEvent::FocusIn:
        // Passes the focus on to OK, so the authorship box does not keep it when clicked or
        // reached with Tab.
        if (watched == ch_)
            ok_->setFocus(Qt::OtherFocusReason);
        break;
    default: break;
    }
    // The base class decides the result, so the events handled above are only watched and still
    // reach their control.
    return QDialog::eventFilter(watched, event);
}

// A box and its viewport are both checked, because the pointer may be on the box's border or on
// its text. Any other control replaces the previous hint with an empty text, so an old hint does
// not linger.
void About_Frm::StatusHintFor(QObject* control)
{
    if (control == ch_ || control == ch_->viewport())
        StatusGuideShow(QStringLiteral("Authorship"));
    else if (control == infoTxt_ || control == infoTxt_->viewport())
        StatusGuideShow(QStringLiteral("Contact info"));
    else if (control == openLbl_)
        StatusGuideShow(QStringLiteral("Version"));
    else
        StatusGuideShow(QString());
}
