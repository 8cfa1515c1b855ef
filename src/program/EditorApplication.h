#pragma once
// The editor's application object. An exception that leaves an event handler, a
// paint or a timer would end the program with every open document's unsaved edits;
// here it becomes one message box per distinct error instead, shown from the event
// loop once the handler has unwound, and the program goes on with all its documents.
// It also gives every window and message box the program's icon.

#include <QApplication>
#include <QSet>
#include <QString>

class EditorApplication : public QApplication {
public:
    EditorApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    static QString EscapedErrorTitle();
    static QString EscapedErrorText(const QString& what);

private:
    void tell(const QString& what);

    QSet<QString> told_;
};
