// Shared main for the test binaries: every binary runs in its own fresh settings,
// data and temporary folders, and any dialog no test expected fails that test.

#include "ScriptedResponder.h"
#include "platform/PlatformServices.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {
class UnexpectedDialogs : public DialogResponder {
public:
    int msgBox(const QString& text, int style, const QString& title) override
    {
        ADD_FAILURE() << "unexpected message box [" << title.toStdString() << "] " << text.toStdString();
        return MsgBoxDefaultAnswer(style);
    }
    std::optional<QString> inputBox(const QString& prompt, const QString& title, const QString&) override
    {
        ADD_FAILURE() << "unexpected input box [" << title.toStdString() << "] " << prompt.toStdString();
        return std::nullopt;
    }
};
} // namespace

// Defined weak so that a binary needing a QApplication (widget tests) can supply its own.
__attribute__((weak)) int SvTestMakeApp(int& argc, char** argv, std::unique_ptr<QCoreApplication>& app)
{
    app = std::make_unique<QCoreApplication>(argc, argv);
    return 0;
}

int main(int argc, char** argv)
{
    const char* base = std::getenv("TMPDIR");
    QTemporaryDir scratch(QString::fromLocal8Bit(base && *base ? base : "/tmp") + QStringLiteral("/svtest-XXXXXX"));
    if (!scratch.isValid())
        return 2;
    const QString root = scratch.path();
    for (const char* sub : {"config", "data", "tmp"})
        QDir(root).mkpath(QString::fromLatin1(sub));
    setenv("XDG_CONFIG_HOME", QFile::encodeName(root + QStringLiteral("/config")).constData(), 1);
    setenv("XDG_DATA_HOME", QFile::encodeName(root + QStringLiteral("/data")).constData(), 1);
    setenv("TMPDIR", QFile::encodeName(root + QStringLiteral("/tmp")).constData(), 1);

    std::unique_ptr<QCoreApplication> app;
    SvTestMakeApp(argc, argv, app);
    UnexpectedDialogs guard;
    platform::Services().dialogs = &guard;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
