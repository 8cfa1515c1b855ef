#pragma once
// The help window: the program's own HTML help pages, compiled in as resources
// under ":/help/", shown in one browser window that stays loaded between showings.
// Windows open it at a topic number (as the F1 key of a window with that topic
// would) or at a page by name.

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>

class QKeyEvent;
class QPushButton;
class QTextBrowser;

// Topic numbers of the help pages.
enum HelpTopic : int {
    HelpTopicMain = 100,
    HelpTopicHowToSelect = 240,
    HelpTopicFaq = 250,
    HelpTopicEncoders = 300,  // the dialog asking for an MP3 or WMA encoder program
    HelpTopicRecorder = 310,  // the recorder window
    HelpTopicBookmarks = 320, // the bookmark manager window
    HelpTopicFeatures = 1020,
    HelpTopicLicence = 1040,
};

class HelpFrm : public QWidget {
    Q_OBJECT
public:
    // The loaded help window; loads it (hidden) when none is loaded.
    static HelpFrm* Instance();
    // The loaded help window, or nullptr.
    static HelpFrm* Loaded();

    // The page of a topic number; the main page for a number without a page of its own.
    static QString TopicPage(int topic);
    // Names of every help page ("index.html", ...), sorted.
    static QStringList Pages();
    // The resource URL of a page ("qrc:/help/<name>").
    static QUrl PageUrl(const QString& name);

    // Shows the window at the page (an unknown name shows the main page) and raises it.
    void ShowPage(const QString& name);
    QTextBrowser* Browser() const { return browser_; }

protected:
    // Esc closes the window, as it does the program's dialogs.
    void keyPressEvent(QKeyEvent* event) override;

private:
    HelpFrm();

    QTextBrowser* browser_ = nullptr;
    QPushButton* back_ = nullptr;
    QPushButton* forward_ = nullptr;
};

// Opens the help window at a topic number (see HelpTopic).
void HelpShowTopic(int topic);
// Opens the help window at a page by name, such as "faq.html" or "faq.html#play".
void HelpShowPage(const QString& name);
