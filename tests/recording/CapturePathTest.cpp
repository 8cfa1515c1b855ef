// The two capture paths over SDL's disk driver with a stand-in for what they show:
// which formats each takes, when each opens the device, the device setting it
// keeps, and what it says when it cannot record.

#include "RecordingHost.h"

#include "platform/SoundIn.h"
#include "recording/CapturePath.h"

#include "../support/TempStore.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

QString q(const char* s) { return QString::fromUtf8(s); }

// What the window would show, as it stands after the path is done.
struct ShownSource : CapturePathView {
    // Keeps the last devices, format and status shown, but collects every message, so a second box
    // for the same failure would show as a list of two.
    QStringList devices;
    // Stays -2 until ShowDevices runs. Rows count from 0, so an untouched view can't pass for one
    // with the first row chosen.
    int chosen = -2;
    QString format;
    uint32_t colour = 0;
    QString status;
    QStringList messages;
    int meterResets = 0;

    void ShowDevices(const QStringList& ids, int index) override
    {
        devices = ids;
        chosen = index;
    }
    void ShowFormatSupport(const QString& text, uint32_t c) override
    {
        format = text;
        colour = c;
    }
    void ShowStatus(const QString& text) override { status = text; }
    void Message(const QString& text) override { messages << text; }
    void MetersReset() override { ++meterResets; }
};

// Owns what a capture path borrows: the sound device, engine, view, device setting and format
// list. Members go away in reverse order, so the sound goes before the engine and host, and the
// store in temp goes last.
struct PathRig {
    TempStore temp;
    RecordingHost host{temp.store};
    CaptureEngine engine{host};
    std::unique_ptr<SoundIn> sound;
    ShownSource view;
    QStringList ids;
    // Reads ids at the time of the call, so a test may fill the list after the rig is built. It
    // holds the rig's address, so a copied rig would still read the first one's list.
    std::function<QStringList()> devices = [this] { return ids; };
    // Counts from 1, while the rows shown count from 0. A path changes it in place, which is why
    // the tests read it back after Open.
    int32_t device = 0;
    CaptureFormats formats;

    // The environment is set before SoundIn is made, so SDL finds the disk driver and its file
    // names when it starts. Without the input file the device is still listed, but opening it
    // fails.
    explicit PathRig(bool withInput)
    {
        const QString input = temp.path(q("input.raw"));
        ::setenv("SDL_AUDIODRIVER", "disk", 1);
        ::setenv("SDL_DISKAUDIOFILEIN", QFile::encodeName(input).constData(), 1);
        ::setenv("SDL_DISKAUDIOFILE", QFile::encodeName(temp.path(q("out.raw"))).constData(), 1);
        if (withInput) {
            QFile f(input);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            // Silence is enough, since these tests never look at samples. 88200 bytes are 2 s of
            // 22050 Hz mono 16-bit. The file is closed at the end of this block, before SoundIn
            // exists.
            f.write(QByteArray(88200, '\0'));
        }
        sound = std::make_unique<SoundIn>();
        host.engine = &engine;
    }
};

struct OpenCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    bool anyFormat; // the second path
    int bits, rate, channels;
    // Two different failures: without devices the path is handed an empty list; without input it
    // gets a real name whose open fails.
    bool devicesPresent, inputPresent;
    int32_t deviceSetting;
    bool opens;
    const char* format;
    uint32_t colour;
    const char* status;
    const char* message; // the one message's start; nullptr: none
    int32_t deviceAfter;
    int meterResets;
};

class PathOpen : public ::testing::TestWithParam<OpenCase> {};

TEST_P(PathOpen, OpensOnlyWhatThePathTakesAndSaysWhy)
{
    const OpenCase& c = GetParam();
    PathRig rig(c.inputPresent);
    if (c.devicesPresent) {
        rig.ids = rig.sound->Devices();
        ASSERT_FALSE(rig.ids.isEmpty());
    }
    rig.device = c.deviceSetting;
    // Open takes no format of its own, so the engine must have it first.
    rig.engine.SetFormat(c.bits, c.rate, c.channels);
    SixteenBitCapture first(*rig.sound, rig.engine, rig.view, rig.devices, rig.device, rig.formats);
    AnyFormatCapture second(*rig.sound, rig.engine, rig.view, rig.devices, rig.device, rig.formats);
    // The cast gives both branches one type; two sibling classes have none in common and the
    // choice would not compile.
    CapturePath& path = c.anyFormat ? static_cast<CapturePath&>(second) : first;

    EXPECT_EQ(path.Open(), c.opens);
    EXPECT_EQ(rig.sound->IsOpen(), c.opens);
    if (c.opens) {
        EXPECT_EQ(rig.sound->Bits(), c.bits);
        EXPECT_EQ(rig.sound->Rate(), c.rate);
        EXPECT_EQ(rig.sound->Channels(), c.channels);
    }
    EXPECT_EQ(rig.view.format, q(c.format));
    EXPECT_EQ(rig.view.colour, c.colour);
    EXPECT_EQ(rig.view.status, q(c.status));
    if (c.message) {
        // Stops the test here on a wrong count, so the next line never indexes an empty list.
        ASSERT_EQ(rig.view.messages.size(), 1) << rig.view.messages.join(q("|")).toStdString();
        // Only the start is compared because a path may add more, such as the list of supported
        // formats after a refusal.
        EXPECT_TRUE(rig.view.messages[0].startsWith(q(c.message))) << rig.view.messages[0].toStdString();
    } else {
        EXPECT_EQ(rig.view.messages, QStringList());
    }
    EXPECT_EQ(rig.device, c.deviceAfter);
    EXPECT_EQ(rig.view.devices, rig.ids);
    EXPECT_EQ(rig.view.meterResets, c.meterResets);
}

constexpr uint32_t Blue = CapturePathView::Blue;
constexpr uint32_t Red = CapturePathView::Red;

// With no devices the paths differ: the first turns setting 3 into 1 and resets the meters, the
// second keeps 3 and leaves them. In the first path's row the two adjacent literals join into one
// text, with nothing between "buffer" and "No audio".
INSTANTIATE_TEST_SUITE_P(Table, PathOpen, ::testing::Values(
    OpenCase{"FirstPathOpensSixteenBit", false, 16, 22050, 1, true, true, 0,
             true, "Format supported", Blue, "", nullptr, 1, 1},
    // Refused before the device is touched.
    OpenCase{"FirstPathRefusesEightBit", false, 8, 22050, 1, true, true, 1,
             false, "Format not supported", Red, "", "Format not supported for recording", 1, 1},
    OpenCase{"FirstPathRefusesAnUnlistedRate", false, 16, 48000, 2, true, true, 1,
             false, "Format not supported", Red, "", "Format not supported for recording", 1, 1},
    OpenCase{"FirstPathWithoutDevices", false, 16, 44100, 2, false, true, 3,
             false, "Format supported", Blue, "", "Failed to create capture buffer" "No audio device found", 1, 1},
    OpenCase{"FirstPathDeviceThatWillNotOpen", false, 16, 11025, 1, true, false, 1,
             false, "Format supported", Blue, "", "Failed to create capture buffer", 1, 1},
    // The second path's list is advice: an unlisted rate still opens.
    OpenCase{"SecondPathOpensAnUnlistedRate", true, 16, 48000, 1, true, true, 1,
             true, "Format not supported", Red, "", nullptr, 1, 1},
    OpenCase{"SecondPathOpensEightBitStereo", true, 8, 11025, 2, true, true, 1,
             true, "Format supported", Blue, "", nullptr, 1, 1},
    OpenCase{"DeviceSettingOutOfRangePicksTheFirst", true, 16, 22050, 1, true, true, 9,
             true, "Format supported", Blue, "", nullptr, 1, 1},
    // Nothing listed: the setting is kept for when the device returns, the meters left alone.
    OpenCase{"SecondPathWithoutDevicesKeepsItsSetting", true, 16, 22050, 1, false, true, 3,
             false, "---", Blue, "Audio Device not found",
             "No audio device found\r\n(Open audio device for recording - failed)", 3, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Setting 1 is the first device, so row 0 is chosen. The rig's format list starts empty and the
// path fills it: 2 sample sizes x 3 rates x 2 channel counts = 12.
TEST(PathOpen, ChoosesTheRowOfTheDeviceSetting)
{
    PathRig rig(true);
    rig.ids = rig.sound->Devices();
    ASSERT_FALSE(rig.ids.isEmpty());
    rig.device = 1;
    AnyFormatCapture path(*rig.sound, rig.engine, rig.view, rig.devices, rig.device, rig.formats);
    ASSERT_TRUE(path.Open());
    EXPECT_EQ(rig.view.chosen, 0);
    EXPECT_EQ(rig.formats.Count, 12);
}

// Both "busy" and an upper-case "IN USE" must count as in use; an empty reason gets the general
// wording. The status has no full stop, while the message has one and names the failed step on a
// second line.
TEST(OpenFailureWords, ABusyDeviceIsToldApartFromOneThatWillNotOpen)
{
    const struct {
        const char* why;
        bool inUse;
    } cases[] = {
        {"Device or resource busy", true}, {"Audio device IN USE by another program", true},
        {"No such file or directory", false}, {"", false},
    };
    for (const auto& c : cases) {
        const OpenFailureWords w = CaptureOpenFailureWords(q(c.why));
        EXPECT_EQ(w.Status, c.inUse ? q("Device already in use") : q("Failed to open device")) << c.why;
        EXPECT_EQ(w.Message, (c.inUse ? q("Device already in use.") : q("Unable to open audio device."))
                                 + q("\r\n(Open audio device for recording - failed)"))
            << c.why;
    }
}

// Of the 12 combinations tried, the first path offers the six 16-bit ones and the second all of
// them.
TEST(CaptureFormats, EachPathOffersItsTableAndListsIt)
{
    const CaptureFormats first = CaptureFormats::Offered(true);
    const CaptureFormats second = CaptureFormats::Offered(false);
    EXPECT_EQ(first.ListText(),
              q("Supported formats:\r\n11.025 kHz, mono, 16-bit\r\n11.025 kHz, stereo, 16-bit\r\n22.05 kHz, mono, "
                "16-bit\r\n22.05 kHz, stereo, 16-bit\r\n44.1 kHz, mono, 16-bit\r\n44.1 kHz, stereo, 16-bit"));
    EXPECT_EQ(second.Count, 12);
    for (int bits : {8, 16})
        for (int rate : {11025, 22050, 44100})
            for (int channels : {1, 2}) {
                // Offers takes rate, channels, bits, whereas SetFormat takes bits, rate, channels.
                // All are plain numbers here, so a mix-up is easy to miss.
                EXPECT_EQ(first.Offers(rate, channels, bits), bits == 16) << rate << "," << channels << "," << bits;
                EXPECT_TRUE(second.Offers(rate, channels, bits)) << rate << "," << channels << "," << bits;
            }
    // Not offered, though the second path still opens 48000 Hz in the table above: there the list
    // only decides the text and colour shown.
    EXPECT_FALSE(second.Offers(48000, 2, 16));
    // Nothing listed yet, or the list forgotten.
    EXPECT_EQ(CaptureFormats{}.ListText(), q("Supported formats:\r\n[Did not find any format]"));
    EXPECT_FALSE(CaptureFormats{}.Offers(22050, 1, 16));
}

} // namespace
