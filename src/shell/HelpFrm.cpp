/*
 * Shows the compiled-in HTML pages in one shared browser window. A topic number is first turned
 * into a page name; ShowPage() then checks that name, falls back to the main page if need be, and
 * brings the window to the front. The resources must be registered before a page is looked up, so
 * Instance() and Pages() both see to that first.
 */
#include "shell/HelpFrm.h"

#include "platform/Dialogs.h"

#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

// Outside any namespace: the resource initialiser is declared where it is used.
static void HelpResourcesInit()
{
    // A function-local static runs its initialiser once, so both callers can ask for registration
    // each time.
    static const bool registered = [] {
        Q_INIT_RESOURCE(help);
        return true;
    }();
    (void)registered;
}

namespace {

const char* const MainPage = "index.html";

QPointer<HelpFrm> g_help;

bool PageExists(const QString& name) { return QFile::exists(QStringLiteral(":/help/") + name); }

} // namespace

HelpFrm::HelpFrm() : QWidget(nullptr, Qt::Window)
{
    setObjectName(QStringLiteral("HelpFrm"));
    setWindowTitle(QLatin1String(ProgramTitle) + QStringLiteral(" Help"));
    resize(680, 560);

    back_ = new QPushButton(QStringLiteral("Back"), this);
    back_->setObjectName(QStringLiteral("BackBtn"));
    forward_ = new QPushButton(QStringLiteral("Forward"), this);
    forward_->setObjectName(QStringLiteral("ForwardBtn"));
    auto* contents = new QPushButton(QStringLiteral("Contents"), this);
    contents->setObjectName(QStringLiteral("ContentsBtn"));

    browser_ = new QTextBrowser(this);
    browser_->setObjectName(QStringLiteral("HelpTxt"));
    // Links between pages are followed inside the browser; external ones are not handed to the
    // desktop.
    browser_->setOpenExternalLinks(false);
    browser_->setOpenLinks(true);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(back_);
    buttons->addWidget(forward_);
    buttons->addWidget(contents);
    buttons->addStretch(1);
    auto* column = new QVBoxLayout(this);
    column->addLayout(buttons);
    column->addWidget(browser_, 1);

    // With no page visited yet there is nothing to go back or forward to; later the browser's own
    // signals switch the buttons.
    back_->setEnabled(false);
    forward_->setEnabled(false);
    connect(back_, &QPushButton::clicked, browser_, &QTextBrowser::backward);
    connect(forward_, &QPushButton::clicked, browser_, &QTextBrowser::forward);
    connect(contents, &QPushButton::clicked, this, [this] { ShowPage(QLatin1String(MainPage)); });
    connect(browser_, &QTextBrowser::backwardAvailable, back_, &QWidget::setEnabled);
    connect(browser_, &QTextBrowser::forwardAvailable, forward_, &QWidget::setEnabled);
}

HelpFrm* HelpFrm::Instance()
{
    // Closing only hides the window, as it is not set to delete itself, so its browsing history is
    // still there next time.
    if (!g_help) {
        HelpResourcesInit();
        g_help = new HelpFrm;
    }
    return g_help;
}

HelpFrm* HelpFrm::Loaded() { return g_help; }

QString HelpFrm::TopicPage(int topic)
{
    // HelpTopicMain has no case of its own: 100 reaches the default, as an unknown number does.
    switch (topic) {
    case HelpTopicHowToSelect: return QStringLiteral("select.html");
    case HelpTopicFaq: return QStringLiteral("faq.html");
    case HelpTopicEncoders: return QStringLiteral("encoders.html");
    case HelpTopicRecorder: return QStringLiteral("recorder.html");
    case HelpTopicBookmarks: return QStringLiteral("bookmarks.html");
    case HelpTopicFeatures: return QStringLiteral("features.html");
    case HelpTopicLicence: return QStringLiteral("licence.html");
    default: return QLatin1String(MainPage);
    }
}

QStringList HelpFrm::Pages()
{
    HelpResourcesInit();
    return QDir(QStringLiteral(":/help")).entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name);
}

QUrl HelpFrm::PageUrl(const QString& name) { return QUrl(QStringLiteral("qrc:/help/") + name); }

void HelpFrm::ShowPage(const QString& name)
{
    // Only the file part can be tested as a resource: "faq.html#play" is checked as "faq.html",
    // but the full name is loaded so that the browser still jumps to the anchor.
    const QString file = name.section(QLatin1Char('#'), 0, 0);
    browser_->setSource(PageUrl(PageExists(file) ? name : QLatin1String(MainPage)));
    show();
    // show() leaves a minimised window minimised, and raising it would not restore it.
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}

void HelpFrm::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Cancel))
        close();
    else
        QWidget::keyPressEvent(event);
}

void HelpShowTopic(int topic) { HelpFrm::Instance()->ShowPage(HelpFrm::TopicPage(topic)); }

void HelpShowPage(const QString& name) { HelpFrm::Instance()->ShowPage(name); }
