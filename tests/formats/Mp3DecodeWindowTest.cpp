// Decoding an MP3 under the real progress window: its Cancel button and Escape end
// a decoder that would run for long, and leave nothing behind.

#include "formats/OpenSaveClass.h"
#include "platform/ServicesOverride.h"
#include "storage/FileMemoClass.h"
#include "storage/Progress.h"
#include "storage/ProgressFrm.h"
#include "storage/STD1.h"
#include "storage/StorageServices.h"

#include "../support/CancelPresses.h"
#include "../support/ExpectedBoxes.h"
#include "../support/RawFiles.h"
#include "../support/StalledDecoder.h"
#include "../support/TempStore.h"

#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

class Mp3DecodeWindow : public ::testing::Test {
protected:
    ServicesOverride<StorageServices> storageServices{storage::Services()};
    void SetUp() override
    {
        ASSERT_TRUE(user.isValid());
        storageServices->diskFreeSpace = [] { return int64_t(1) << 50; };
        frm = ProgressFrm::Install();
        SettingWrite(QStringLiteral("Mp3"), QStringLiteral("ExeName"), decoder.path);
    }
    void TearDown() override
    {
        // The test's main window is a local and is gone by now, so the progress window must not go
        // on pointing to it.
        progress::Hide();
        frm->SetMainWindow(nullptr);
    }
    // Everything in the work folder, hidden names too.
    QStringList WorkEntries() const
    {
        return QDir(t.dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    QTemporaryDir user;
    TempStore t{4096};
    FileMemoClass doc{t.store};
    StalledDecoder decoder{user.path()};
    ProgressFrm* frm = nullptr;
};

TEST_F(Mp3DecodeWindow, CancelOrEscapeEndsTheDecoderAndLeavesNothing)
{
    const QString mp3 = user.filePath(QStringLiteral("song.mp3"));
    {
        QFile sparse(mp3);
        ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
        // Gives the file a length of 1 GiB without writing any data. The braces close it before
        // the load starts.
        ASSERT_TRUE(sparse.resize(int64_t(1) << 30));
    }
    QWidget main;
    main.setGeometry(100, 100, 600, 400);
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    frm->SetMainWindow(&main);

    for (const CancelPress& c : CancelPresses()) {
        SCOPED_TRACE(c.name);
        // Removes the process number left by the turn before, so that the wait below can end only
        // on the decoder of this turn.
        QFile::remove(decoder.pidFile);
        // Once the decoder has written into its output, with the Cancel shown.
        QStringList whilePressed;
        // Has to exist before the load, which returns only when decoding has ended. The folder is
        // listed before the press, because the files seen there are cleared away afterwards.
        const WhenCancelShown press(frm, [&] { return decoder.Pid() > 0; }, [&](QPushButton* cancel) {
            whilePressed = WorkEntries();
            c.press(frm, cancel);
        });
        OpenSaveClass reader(t.store);
        // The empty list means that no message may appear: a cancel ends the load quietly and
        // returns false.
        EXPECT_FALSE(WithBoxes({}, [&] { return reader.FileLoadMp3(doc, mp3); }));

        // An ASSERT, since the checks that follow mean nothing if the load ended without the
        // press.
        ASSERT_TRUE(press.Pressed()) << "the Cancel was never there to press while decoding";
        EXPECT_TRUE(reader.Cancelled);
        EXPECT_TRUE(StalledDecoder::Gone(decoder.Pid())) << "the decoder runs on, or was not reaped";
        EXPECT_FALSE(decoder.Finished()) << "the decoder ended by itself: the Cancel did not stop it";
        // The WAV it was writing and its log, then nothing.
        EXPECT_EQ(whilePressed.size(), 2) << whilePressed.join(QStringLiteral(", ")).toStdString();
        EXPECT_EQ(WorkEntries(), QStringList());
        EXPECT_EQ(doc.LenL(), 0);
        EXPECT_FALSE(frm->isVisible());
        EXPECT_EQ(frm->size(), QSize(322, 37)) << "without a Cancel offered the window is as before";
    }
}

} // namespace
