// A source file read in place changed on disk by another program while documents
// hold unsaved edits: cut short, emptied, written over (with its old times set back
// too), replaced by a rename or deleted, then redrawn, keyed, a menu opened, the pointer moved over the waveform,
// saved or saved as. The program runs on
// under its own application object, tells the user once, and every document's
// edits can still be saved; what was saved is read back by sox.

#include "SaveFixture.h"

#include "editor_window/PicturePane.h"
#include "program/EditorApplication.h"
#include "storage/SourceFileWatch.h"

#include <QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::unique_ptr<QApplication> SvTestNewWidgetApp(int& argc, char** argv)
{
    return std::make_unique<EditorApplication>(argc, argv);
}

namespace {

// OverwrittenTimesKept: written over by its owner, who sets the old times back.
enum class Change { CutTo1MiB, CutTo0, Overwritten, OverwrittenTimesKept, Replaced, Removed };
enum class Next { Redraw, Key, Menu, PointerMove, Save, SaveAs };

const char* Name(Change c)
{
    static const char* const n[] = {"CutTo1MiB", "CutTo0", "Overwritten", "OverwrittenTimesKept", "Replaced", "Removed"};
    return n[int(c)];
}
const char* Name(Next n)
{
    static const char* const s[] = {"Redraw", "Key", "Menu", "PointerMove", "Save", "SaveAs"};
    return s[int(n)];
}

// The document's samples as its window draws them.
Samples Drawn(FileMemoClass& doc)
{
    const CutSourcesReadAsSilence drawing(doc.Store());
    return DocSamples(doc);
}

constexpr int Frames = 300000; // 1.2 MB of 16-bit stereo: more than the 1 MiB left
constexpr int Rate = 22050;

class SourceChanged : public SaveCommandsTest, public ::testing::WithParamInterface<std::tuple<Change, Next>> {
protected:
    bool cut() const
    {
        const Change c = std::get<0>(GetParam());
        return c == Change::CutTo1MiB || c == Change::CutTo0;
    }

    // The boxes that told of the change.
    std::vector<ScriptedResponder::Shown> changeBoxes() const
    {
        std::vector<ScriptedResponder::Shown> out;
        for (const auto& s : boxes.shown())
            if (s.title == SourceFileWatch::ChangeTitle())
                out.push_back(s);
        return out;
    }

    // Applies the change to path; returns the document's samples as they read after it.
    Samples change(const QString& path, Samples doc)
    {
        const QByteArray before = ReadAllBytes(path);
        const int64_t data = WavDataChunk(before).first;
        EXPECT_GT(data, 0);
        switch (std::get<0>(GetParam())) {
        case Change::CutTo1MiB:
        case Change::CutTo0: {
            const int64_t keep = std::get<0>(GetParam()) == Change::CutTo0 ? 0 : int64_t(1) << 20;
            EXPECT_EQ(::truncate(QFile::encodeName(path).constData(), off_t(keep)), 0);
            for (size_t i = 0; i < doc.size(); ++i)
                if (data + 2 * int64_t(i) + 2 > keep && i != 2 * 99)
                    doc[i] = 0;
            break;
        }
        case Change::Overwritten:
        case Change::OverwrittenTimesKept: {
            const bool timesKept = std::get<0>(GetParam()) == Change::OverwrittenTimesKept;
            struct stat was {};
            EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &was), 0);
            const QString other = file(q("other.wav"));
            EXPECT_TRUE(RunTool(q("sox"), {q("-D"), q("-R"), q("-r"), QString::number(Rate), q("-c"), q("2"), q("-n"),
                                           q("-b"), q("16"), other, q("synth"), QString::number(Frames) + q("s"),
                                           q("square"), q("100"), q("sine"), q("3000")}));
            const QByteArray bytes = ReadAllBytes(other);
            EXPECT_EQ(bytes.size(), before.size());
            QFile f(path);
            EXPECT_TRUE(f.open(QIODevice::ReadWrite)); // in place: no truncation, same inode
            EXPECT_EQ(f.write(bytes), bytes.size());
            f.close();
            if (timesKept) {
                const struct timespec times[2] = {was.st_atim, was.st_mtim};
                EXPECT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
                struct stat now {};
                EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &now), 0);
                EXPECT_TRUE(now.st_mtim.tv_sec == was.st_mtim.tv_sec && now.st_mtim.tv_nsec == was.st_mtim.tv_nsec);
                EXPECT_FALSE(now.st_ctim.tv_sec == was.st_ctim.tv_sec && now.st_ctim.tv_nsec == was.st_ctim.tv_nsec)
                    << "the change time did not move";
            }
            const Samples now = Int16sOf(bytes.mid(qsizetype(data)));
            for (size_t i = 0; i < doc.size(); ++i)
                if (i != 2 * 99)
                    doc[i] = now[i];
            break;
        }
        case Change::Replaced: {
            const QString other = file(q("other.wav"));
            EXPECT_TRUE(SoxTone(other, 8000, 1, 100));
            EXPECT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()), 0);
            break;
        }
        case Change::Removed:
            EXPECT_EQ(::unlink(QFile::encodeName(path).constData()), 0);
            break;
        }
        return doc;
    }

    ScriptedResponder boxes;
};

TEST_P(SourceChanged, TheProgramRunsOnTellsOnceAndEveryEditCanBeSaved)
{
    const auto [what, next] = GetParam();
    const int32_t a = openTone(q("a.wav"), Rate, 2, Frames);
    const int32_t b = openTone(q("b.wav"), Rate, 2, Frames);
    Touch(a, 100, 12345);
    Touch(b, 200, -321);
    const Samples wantB = DocSamples(*Monks[size_t(b)].FileMemo);
    SourceFileWatch::Default().Check(); // as activating a window does: nothing to tell yet
    ASSERT_TRUE(boxes.shown().empty()) << boxes.texts().toStdString();

    const QString path = file(q("a.wav"));
    const Samples wantA = change(path, DocSamples(*Monks[size_t(a)].FileMemo));
    const QByteArray sourceAfterChange = ReadAllBytes(path);
    ActiveMonkNo = a;
    WaveEditor_Frm* frm = Monks[size_t(a)].EditorFrm;
    ASSERT_NE(frm, nullptr);

    boxes.answer(vbOK); // the change, told once
    bool savedOverSource = false;
    switch (next) {
    case Next::Redraw:
        frm->Refresh_Wave_View();
        frm->repaint();
        break;
    case Next::Key:
        QTest::keyClick(frm, Qt::Key_F5);
        QTest::keyClick(frm, Qt::Key_F3);
        break;
    case Next::Menu: {
        auto* menu = window->findChild<QMenu*>(q("File_Mnu"));
        ASSERT_NE(menu, nullptr);
        menu->popup(QPoint(10, 10));
        QApplication::processEvents();
        menu->hide();
        break;
    }
    case Next::PointerMove: {
        // Across both channels' pictures, past where a cut file ends: the position,
        // the sample and the level meter under the pointer are read at each move.
        for (int16_t i : {1, 2}) {
            QWidget* pic = frm->Wave_Pic(i);
            ASSERT_GT(pic->width(), 100);
            for (int x = 0; x < pic->width(); x += 7) {
                const QPointF at(x, pic->height() / 2);
                QMouseEvent move(QEvent::MouseMove, at, pic->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                                 Qt::NoModifier);
                QApplication::sendEvent(pic, &move);
                QTest::qWait(2); // the meter's wait between readings runs out now and then
            }
        }
        break;
    }
    case Next::Save:
        if (cut())
            boxes.answer(vbNo); // no silence for the part cut: nothing is written
        else if (what == Change::Removed)
            answers.push_back({file(q("a-saved.wav")), 1});
        Save_Mnu_Click(0);
        if (cut()) {
            EXPECT_TRUE(Monks[size_t(a)].FileMemo->DataChanged);
            EXPECT_EQ(ReadAllBytes(path), sourceAfterChange);
        } else {
            savedOverSource = true;
            EXPECT_FALSE(Monks[size_t(a)].FileMemo->DataChanged);
            EXPECT_EQ(SoxRead(what == Change::Removed ? file(q("a-saved.wav")) : path), wantA);
        }
        break;
    case Next::SaveAs:
        if (cut())
            boxes.answer(vbYes);
        answers.push_back({file(q("a-as.wav")), 1});
        Save_Mnu_Click(1);
        savedOverSource = true;
        EXPECT_FALSE(Monks[size_t(a)].FileMemo->DataChanged);
        EXPECT_EQ(SoxRead(file(q("a-as.wav"))), wantA);
        break;
    }
    // Changes the action itself did not read are found by the file-system watch.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !changeBoxes().empty(); }, 5000));
    QTest::qWait(50);
    const auto told = changeBoxes();
    ASSERT_EQ(told.size(), 1u) << boxes.texts().toStdString();
    EXPECT_TRUE(told[0].text.startsWith(path + q("\n\nhas changed on disk since it was opened: ")))
        << told[0].text.toStdString();
    EXPECT_EQ(told[0].text.contains(q("cut short")), cut()) << told[0].text.toStdString();
    EXPECT_EQ(boxes.pending(), 0u) << boxes.texts().toStdString();
    // What the file no longer holds reads as silence in the window: no read fails.
    for (const auto& shown : boxes.shown())
        EXPECT_NE(shown.title, EditorApplication::EscapedErrorTitle()) << shown.text.toStdString();

    // Both documents are still there with their edits, and both can be saved.
    ASSERT_TRUE(MonkInUse(a));
    ASSERT_TRUE(MonkInUse(b));
    EXPECT_EQ(Drawn(*Monks[size_t(a)].FileMemo), wantA);
    if (!savedOverSource) {
        if (cut())
            boxes.answer(vbYes);
        answers.push_back({file(q("a-out.wav")), 1});
        ActiveMonkNo = a;
        Save_Mnu_Click(1);
        EXPECT_FALSE(Monks[size_t(a)].FileMemo->DataChanged);
        EXPECT_EQ(SoxRead(file(q("a-out.wav"))), wantA);
    }
    answers.push_back({file(q("b-out.wav")), 1});
    ActiveMonkNo = b;
    Save_Mnu_Click(1);
    EXPECT_FALSE(Monks[size_t(b)].FileMemo->DataChanged);
    EXPECT_EQ(SoxRead(file(q("b-out.wav"))), wantB);
    EXPECT_EQ(boxes.pending(), 0u) << boxes.texts().toStdString();
    EXPECT_EQ(changeBoxes().size(), 1u) << boxes.texts().toStdString();
}

// Save As over another name of the document's source (a hard link made before it
// was opened): the rename takes a link from the source and so moves its change
// time. That is the editor's own doing, not a change on disk: no box, now or later.
TEST_F(SaveCommandsTest, SaveOverAnotherNameOfTheSourceTellsNoChange)
{
    ScriptedResponder boxes;
    const QString path = file(q("a.wav"));
    const QString alias = file(q("alias.wav"));
    ASSERT_TRUE(SoxTone(path, Rate, 2, Frames));
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(alias).constData()), 0);
    const int32_t a = WindowNewFile(0);
    ASSERT_TRUE(WindowOpenFile(files.path(), q("a.wav"), a));
    ActiveMonkNo = a;
    Touch(a, 100, 12345);
    const Samples want = DocSamples(*Monks[size_t(a)].FileMemo);
    const QByteArray source = ReadAllBytes(path);
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);
    ::usleep(20000); // the coarse clock that stamps the change time moves on

    boxes.answer(vbYes); // replace alias.wav
    answers.push_back({alias, 1});
    Save_Mnu_Click(1);
    EXPECT_FALSE(Monks[size_t(a)].FileMemo->DataChanged);
    EXPECT_EQ(SoxRead(alias), want);
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &after), 0);
    ASSERT_EQ(after.st_nlink, 1u);
    ASSERT_FALSE(after.st_ctim.tv_sec == before.st_ctim.tv_sec && after.st_ctim.tv_nsec == before.st_ctim.tv_nsec)
        << "the rename did not move the source's change time";

    // The file-system watch, a look and the next command find nothing to tell.
    QTest::qWait(300);
    SourceFileWatch::Default().Check();
    answers.push_back({file(q("a-out.wav")), 1});
    Save_Mnu_Click(1);
    EXPECT_EQ(SoxRead(file(q("a-out.wav"))), want);
    EXPECT_EQ(ReadAllBytes(path), source);
    for (const auto& shown : boxes.shown())
        EXPECT_NE(shown.title, SourceFileWatch::ChangeTitle()) << shown.text.toStdString();
    EXPECT_EQ(boxes.pending(), 0u) << boxes.texts().toStdString();
}

// An object whose events fail to read, as a redraw of a file gone bad would.
class FailingReads : public QObject {
public:
    int events = 0;
    bool event(QEvent* e) override
    {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        ++events;
        throw StorageError("Could not read /music/take.wav: Input/output error");
    }
};

TEST(EditorApplication, AnErrorLeavingAHandlerIsToldOnceAndTheProgramGoesOn)
{
    ScriptedResponder boxes;
    boxes.answer(vbOK);
    FailingReads target;
    for (int i = 0; i < 3; ++i) {
        QEvent e(QEvent::User);
        QApplication::sendEvent(&target, &e);
        QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
    }
    QTimer::singleShot(0, &target, [] { throw StorageError("Could not read /music/take.wav: Input/output error"); });
    QTest::qWait(50);
    EXPECT_EQ(target.events, 6);
    ASSERT_EQ(boxes.shown().size(), 1u) << boxes.texts().toStdString();
    EXPECT_EQ(boxes.shown()[0].title, EditorApplication::EscapedErrorTitle());
    EXPECT_TRUE(boxes.shown()[0].text.startsWith(q("Could not read /music/take.wav: Input/output error\n\n")));
}

INSTANTIATE_TEST_SUITE_P(Cases, SourceChanged,
                         ::testing::Combine(::testing::Values(Change::CutTo1MiB, Change::CutTo0, Change::Overwritten,
                                                              Change::OverwrittenTimesKept, Change::Replaced,
                                                              Change::Removed),
                                            ::testing::Values(Next::Redraw, Next::Key, Next::Menu,
                                                              Next::PointerMove, Next::Save, Next::SaveAs)),
                         [](const auto& info) {
                             return std::string(Name(std::get<0>(info.param))) + "_"
                                  + Name(std::get<1>(info.param));
                         });

} // namespace
