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
    setWindowTitle(QStringLiteral(" DirectX7 or higher is recommended for better Play/Record managemant:"));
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

    auto* note = new QLabel(QStringLiteral("Note: DirectX7 or higher is needed only for of Win98/95"), this);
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

    msg->setText(MessageFor(DirectXVersionGet()));

    if (const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

QString CheckDx7Frm::MessageFor(int32_t version)
{
    if (version > 6)
        return QStringLiteral("A higher version of DirectX is found in your PC. So it is fine.");
    const QString detail = version == 0
                               ? QStringLiteral("There was an error detecting DirectX version in your PC.")
                               : QStringLiteral("An earlier version (DirectX%1) is found in your PC.").arg(version);
    return QStringLiteral("This software requires DirectX7 or higher to run.\n") + detail
           + QStringLiteral("\nPlease install DirectX7 (or higher) before running it");
}

int32_t CheckDx7Frm::DirectXVersionGet() const
{
    return DirectXMajorVersion(DirectXSetupGetVersion());
}
