/*
 * Builds a fixed-size notice dialog whose red text reports the result of one sound system check.
 * The constructor lays out the widgets, then passes the version number from the probe to the
 * message function and centres the dialog on its screen. The check therefore runs once per dialog,
 * at construction, and a dialog shown again keeps its first answer.
 */
#include "shell/CheckDx7Frm.h"

#include "shell/DirectXCheck.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>

CheckDx7Frm::CheckDx7Frm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("CheckDx7Frm"));
    setWindowTitle(QStringLiteral(
        " The SDL2 sound system with a sound device is recommended for better Play/Record management:"));
    setFixedSize(419, 192);

    auto* msg = new QLabel(this);
    msg->setObjectName(QStringLiteral("Msg1Lbl(1)"));
    msg->setTextFormat(Qt::PlainText);
    msg->setAlignment(Qt::AlignCenter);
    msg->setWordWrap(true);
    QFont bold = msg->font();
    bold.setBold(true);
    msg->setFont(bold);
    QPalette red = msg->palette();
    red.setColor(QPalette::WindowText, QColor(255, 0, 0));
    msg->setPalette(red);
    msg->setGeometry(8, 6, 403, 58);

    auto* note = new QLabel(QStringLiteral("Note: a sound device is needed only for play and record"), this);
    note->setObjectName(QStringLiteral("NoteLbl"));
    note->setTextFormat(Qt::PlainText);
    note->setGeometry(8, 66, 403, 16);

    auto* links = new QPlainTextEdit(this);
    links->setObjectName(QStringLiteral("Dx7LinksTxt"));
    links->setReadOnly(true);
    links->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    links->setPlainText(QStringLiteral("Where to get help with the sound driver:\n"
                                       "the help pages (Help menu, \"Main Help Page\")."));
    links->setGeometry(8, 86, 403, 66);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("OKBtn"));
    ok->setDefault(true);
    ok->setGeometry(165, 160, 88, 25);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    // Runs the SDL probe, so construction waits while the audio subsystem is started and stopped.
    msg->setText(MessageFor(DirectXVersionGet()));

    // The size is fixed above, so width() and height() hold before the first showing. A 1920 by
    // 1040 area at the origin has its centre at (959, 519) and puts the dialog at (750, 423). With
    // no screen at all the dialog is not moved.
    if (const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

QString CheckDx7Frm::MessageFor(int32_t version)
{
    if (version > 6)
        return QStringLiteral("The SDL2 sound system finds a sound device in your PC. So it is fine.");
    // The probe yields 7 or 0, so other levels come only from a direct caller: 5 gives "level 5".
    const QString detail = version == 0
                               ? QStringLiteral("There was an error detecting the SDL2 sound system in your PC.")
                               : QStringLiteral("An earlier sound system (level %1) is found in your PC.").arg(version);
    return QStringLiteral("This software requires the SDL2 sound system with a sound device to play and record.\n") + detail
           + QStringLiteral("\nPlease connect a sound device (or set SDL_AUDIODRIVER) before running it");
}

int32_t CheckDx7Frm::DirectXVersionGet() const
{
    return DirectXMajorVersion(DirectXSetupGetVersion());
}
