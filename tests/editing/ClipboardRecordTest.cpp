// The clipboard record: what is written, and which texts a reader accepts.

#include "editing/ClipboardRecord.h"

#include "../support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// Pins the text form of a clip record from three sides. A record is filled in, written and parsed
// back, and must give the same text again. A table of texts then goes through Parse, which either
// refuses a text or yields its sample count and id. IdOf is checked separately, because it accepts
// texts that Parse would refuse.
TEST(ClipboardRecord, WritesSevenFieldsWithNothingAfterTheFolder)
{
    ClipboardRecord r;
    r.Layout = 2;
    r.Samples = 1000;
    r.Bits = 16;
    r.Rate = 44100;
    r.Id = 123;
    r.Folder = QStringLiteral("/tmp/sv42");
    EXPECT_EQ(r.Text(), QStringLiteral("SonveraWaveEditorClip,2,1000,16,44100,ClipPointer:123,/tmp/sv42"));
    const auto back = ClipboardRecord::Parse(r.Text());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Text(), r.Text());
    EXPECT_EQ(back->RateText, QStringLiteral("44100"));
}

TEST(ClipboardRecord, ReadersAcceptOnlyWellFormedRecords)
{
    // Several rows sit on either side of a limit: rates 1000 and 200000 pass while 999 and 200001
    // fail, and id 16000000 passes while 16000001 fails. The row with "X:5" shows that the word
    // before the colon is not compared.
    const struct {
        const char* text;
        bool valid;
        // Refused rows carry zeros here, which are not compared.
        int32_t samples; // when valid
        int32_t id;
    } cases[] = {
        {"SonveraWaveEditorClip,1,1,8,1000,ClipPointer:1,/f", true, 1, 1},
        {"SonveraWaveEditorClip,2,2147483647,16,200000,ClipPointer:16000000,/f", true, 2147483647, 16000000},
        // Numbers by their leading numeric part, rounded half to even.
        {"SonveraWaveEditorClip,2,2.5,16,44100,ClipPointer:7x,/f", true, 2, 7},
        {"SonveraWaveEditorClip,1,10,16,22050,ClipPointer:0,/f", true, 10, 0},
        {"SonveraWaveEditorClip,1,10,16,22050,X:5,/f", true, 10, 5},
        // Six and eight fields; a folder with a comma makes eight.
        {"SonveraWaveEditorClip,1,10,16,22050,ClipPointer:5", false, 0, 0},
        {"SonveraWaveEditorClip,1,10,16,22050,ClipPointer:5,/f,", false, 0, 0},
        {"SonveraWaveEditorClip,1,10,16,22050,ClipPointer:5,/a,b", false, 0, 0},
        {"sonveraWaveEditorClip,1,10,16,22050,ClipPointer:5,/f", false, 0, 0},
        {"SonveraWaveEditorClip ,1,10,16,22050,ClipPointer:5,/f", false, 0, 0},
        {"SonveraWaveEditorClip,1,0,16,22050,ClipPointer:5,/f", false, 0, 0},
        {"SonveraWaveEditorClip,1,2147483648,16,22050,ClipPointer:5,/f", false, 0, 0},
        {"SonveraWaveEditorClip,1,1e30,16,22050,ClipPointer:5,/f", false, 0, 0},
        {"SonveraWaveEditorClip,1,abc,16,22050,ClipPointer:5,/f", false, 0, 0},
        {"SonveraWaveEditorClip,1,10,16,22050,ClipPointer5,/f", false, 0, 0},
        {"SonveraWaveEditorClip,1,10,16,22050,ClipPointer:16000001,/f", false, 0, 0},
        {"SonveraWaveEditorClip,1,10,12,22050,ClipPointer:5,/f", false, 0, 0},
        {"SonveraWaveEditorClip,0,10,16,22050,ClipPointer:5,/f", false, 0, 0},
        {"SonveraWaveEditorClip,3,10,16,22050,ClipPointer:5,/f", false, 0, 0},
        {"SonveraWaveEditorClip,1,10,16,999,ClipPointer:5,/f", false, 0, 0},
        {"SonveraWaveEditorClip,1,10,16,200001,ClipPointer:5,/f", false, 0, 0},
        {"SonveraWaveEditorClip,1,10,16,22050,ClipPointer:5,relative/f", false, 0, 0},
        {"SonveraWaveEditorClip,1,10,16,22050,ClipPointer:5,", false, 0, 0},
        {"", false, 0, 0},
        {"some text someone copied", false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto r = ClipboardRecord::Parse(QString::fromUtf8(c.text));
        // An ASSERT ends the whole test at the first row that disagrees, so the rows after it are
        // not tried.
        ASSERT_EQ(bool(r), c.valid);
        if (r) {
            EXPECT_EQ(r->Samples, c.samples);
            EXPECT_EQ(r->Id, c.id);
        }
    }
}

TEST(ClipboardRecord, TheReleaseReadsTheIdOfAnyTaggedSevenFieldText)
{
    // The letters in the number fields would fail Parse, yet the id is still read; the tag and the
    // count of seven fields are what matter.
    EXPECT_EQ(ClipboardRecord::IdOf(QStringLiteral("SonveraWaveEditorClip,a,b,c,d,ClipPointer:77,e")), 77);
    // A sixth field without a colon gives id 0, whereas six fields or an untagged text give a
    // result that tests false.
    EXPECT_EQ(ClipboardRecord::IdOf(QStringLiteral("SonveraWaveEditorClip,a,b,c,d,NoColon,e")), 0);
    EXPECT_FALSE(ClipboardRecord::IdOf(QStringLiteral("SonveraWaveEditorClip,a,b,c,d,ClipPointer:77")));
    EXPECT_FALSE(ClipboardRecord::IdOf(QStringLiteral("plain text")));
}

} // namespace
