// Decoding a compressed WAV under the real progress window: its Cancel, and the
// program's other windows while the decoding runs.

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
#include "../support/TempStore.h"

#include <QDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs loads with the real progress window installed, and restores the global temporary folder and
// the window's state after each test.
class CompressedWavWindow : public ::testing::Test {
protected:
    ServicesOverride<StorageServices> storageServices{storage::Services()};
    void SetUp() override
    {
        ASSERT_TRUE(files.isValid());
        savedTmpDir = AppTmpDir;
        AppTmpDir = t.dir.path();
        // Far more than any decoding needs, so that the question about low disk space does not
        // come up.
        storageServices->diskFreeSpace = [] { return int64_t(1) << 50; };
        frm = ProgressFrm::Install();
    }
    void TearDown() override
    {
        progress::Hide();
        // The main window is a local variable of the test and is already destroyed here, so the
        // progress window must drop its pointer.
        frm->SetMainWindow(nullptr);
        AppTmpDir = savedTmpDir;
    }

    // Twenty minutes of 32 kbit/s MP3 in a WAV: one minute made by ffmpeg, its
    // frames repeated, and the data and fact chunks' counts with them.
    QString LongMp3Wav()
    {
        const QString one = files.filePath(QStringLiteral("one.wav"));
        EXPECT_TRUE(RunTool(QStringLiteral("ffmpeg"),
                            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                             QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=f=440:d=60"),
                             QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-ar"), QStringLiteral("22050"),
                             QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-b:a"),
                             QStringLiteral("32k"), QStringLiteral("-f"), QStringLiteral("wav"), one}));
        QByteArray b = ReadAllBytes(one);
        const auto [at, size] = WavDataChunk(b);
        EXPECT_GT(at, 0);
        // Twenty times 60 seconds gives the twenty minutes, long enough for a Cancel to be pressed
        // while decoding is still under way.
        const QByteArray data = b.mid(qsizetype(at), qsizetype(size)).repeated(20);
        // Whatever followed the data chunk is dropped, so the repeated frames are the last thing
        // in the file.
        b = b.left(qsizetype(at)) + data;
        const auto put32 = [&](qsizetype pos, uint32_t v) {
            for (int i = 0; i < 4; ++i)
                b[pos + i] = char(v >> (8 * i));
        };
        put32(qsizetype(at) - 4, uint32_t(data.size()));
        const qsizetype fact = b.indexOf("fact");
        EXPECT_GT(fact, 0);
        // The cast to an unsigned byte comes first, because a char above 127 could be negative and
        // would fill the higher bits when widened.
        const auto byte = [&](qsizetype i) { return uint32_t(uint8_t(b[fact + 8 + i])); };
        // The count follows the chunk's 8-byte header. About 1323000 samples for a minute at 22050
        // Hz become 26460000, well within 32 bits.
        put32(fact + 8, (byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24) * 20);
        // The RIFF size leaves out the first 8 bytes, the mark and the size itself.
        put32(4, uint32_t(b.size() - 8));
        const QString p = files.filePath(QStringLiteral("long.wav"));
        EXPECT_TRUE(WriteAllBytes(p, b));
        return p;
    }

    // Holds the input files apart from the work folder, so that the latter lists nothing but what
    // the load creates.
    QTemporaryDir files;
    // Declared before the document, which refers to its store and so has to be destroyed first.
    TempStore t{4096};
    FileMemoClass doc{t.store};
    QString savedTmpDir;
    ProgressFrm* frm = nullptr;
};

TEST_F(CompressedWavWindow, CancelStopsTheDecodingWhileTheOtherWindowsTakeNoInput)
{
    const QString p = LongMp3Wav();
    QWidget main;
    main.setGeometry(100, 100, 600, 400);
    auto* other = new QPushButton(QStringLiteral("Other"), &main);
    other->setGeometry(10, 10, 100, 30);
    int otherClicks = 0;
    QObject::connect(other, &QPushButton::clicked, [&] { ++otherClicks; });
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    frm->SetMainWindow(&main);

    for (const CancelPress& c : CancelPresses()) {
        SCOPED_TRACE(c.name);
        otherClicks = 0;
        // Once the bar moves: a click on the main window, a dialog that opens and is
        // answered, then the Cancel.
        QSize shownSize;
        bool dialogAnswered = false;
        // The action runs from inside the load, while the decoding handles window events. The
        // Cancel is pressed last because it ends the decoding that the other two steps need to be
        // running.
        const WhenCancelShown press(frm, [&] { return frm->CurrentProgress() > 0; }, [&](QPushButton* cancel) {
            shownSize = frm->size();
            QTest::mouseClick(other, Qt::LeftButton);
            QDialog box(&main);
            auto* ok = new QPushButton(QStringLiteral("OK"), &box);
            QObject::connect(ok, &QPushButton::clicked, &box, &QDialog::accept);
            // Queued before exec is called, so it fires inside the dialog's own event loop, once
            // the dialog is open.
            QTimer::singleShot(0, ok, [ok] { QTest::mouseClick(ok, Qt::LeftButton); });
            // Should the click be lost, the test goes on, and fails below.
            QTimer::singleShot(3000, &box, &QDialog::reject);
            dialogAnswered = box.exec() == QDialog::Accepted;
            c.press(frm, cancel);
        });
        OpenSaveClass reader(t.store);
        // A cancelled load reports failure without a message box, since the user asked for it.
        EXPECT_FALSE(WithBoxes({}, [&] { return reader.FileLoadWave(doc, p); }));

        EXPECT_TRUE(press.Pressed()) << "the Cancel was never there to press while decoding";
        EXPECT_EQ(shownSize.width(), 322);
        EXPECT_GT(shownSize.height(), 37) << "the window grows to hold its Cancel";
        EXPECT_EQ(otherClicks, 0) << "the main window took a click in the middle of the load";
        EXPECT_TRUE(dialogAnswered) << "a dialog opened during the decoding took no click";
        EXPECT_EQ(t.files(), QStringList());
        EXPECT_EQ(doc.LenL(), 0);
        EXPECT_FALSE(frm->isVisible());
        EXPECT_EQ(frm->size(), QSize(322, 37)) << "without a Cancel offered the window is as before";

        // Afterwards the main window takes clicks again.
        QTest::mouseClick(other, Qt::LeftButton);
        // The counter was 0 until now, so exactly this click arrived and none from during the load
        // was delivered late.
        EXPECT_EQ(otherClicks, 1);
    }
}

} // namespace
