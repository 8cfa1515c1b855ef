// The program's main-window host: play requests end in a box, never in an escaping
// failure, and the pointer is back to normal afterwards.

#include "audio_io/DsPlayClass.h"
#include "audio_io/PlayControlState.h"
#include "platform/Dialogs.h"
#include "program/ProgramMainHost.h"

#include "../support/ScriptedResponder.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace {

TEST(ProgramMainHostTest, AFailedPlayRequestShowsItsDescriptionUnderTheProgramTitle)
{
    ScriptedResponder boxes;
    DsPlay.reset();
    SoundDriverState = 1;
    ProgramMainHost& host = ProgramMainHost::Instance();
    EXPECT_TRUE(host.PlaysAudio());
    for (int32_t code : {2, 3, 4}) {
        SCOPED_TRACE(code);
        boxes.clear();
        boxes.answer(vbOK);
        EXPECT_NO_THROW(host.PlayControl(code, 0));
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.shown()[0].title, QString::fromUtf8(ProgramTitle));
        EXPECT_FALSE(boxes.shown()[0].text.isEmpty());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
    EXPECT_FALSE(host.DirectSoundPlaying());
    // Shut-down drops the lists without asking anything.
    boxes.clear();
    EXPECT_NO_THROW(host.PlayControl(6, 0));
    EXPECT_TRUE(boxes.shown().empty());
    SoundDriverState = 0;
}

} // namespace
