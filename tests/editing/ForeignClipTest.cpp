// Clips of another running editor taken in by a paste: genuine ones, from a block
// store of their own reading sox-made WAV files in place, come out sample for
// sample; forged ones (blocks of any length naming any file) are pasted in a child
// process whose address space is held to a few hundred MiB above what it already
// has, so a copy that holds a foreign block whole, or makes a block per foreign
// block, fails there.

#include "ClipboardFixture.h"

#include "editing/ClipFiles.h"
#include "storage/BlockListDesc.h"

#include "../support/BlockLists.h"
#include "../support/ChildProcess.h"
#include "../support/TempStore.h"

#include <QtEndian>

#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

const QString FaultTitle = q("Get Wave Form from ClipBoard Failed");

// ---------------------------------------------------------------- another editor

// The other editor's work folder, its two descriptor files and its record.
struct OtherEditor {
    TempStore t{0};

    QString path(const char* name) const { return t.dir.filePath(QString::fromLatin1(name)); }

    // Writes a descriptor's words, little-endian, as one of the clip files.
    void WriteDesc(const char* name, std::vector<int32_t> words) const
    {
        for (int32_t& w : words)
            w = qToLittleEndian(w);
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const qint64 bytes = qint64(words.size()) * 4;
        ASSERT_EQ(f.write(reinterpret_cast<const char*>(words.data()), bytes), bytes);
    }

    // Each clip placed has an id of its own, so no paste takes it for one read before.
    void Place(const std::vector<int32_t>& left, const std::vector<int32_t>& right, int32_t samples, int bits = 16,
               int rate = 22050) const
    {
        WriteDesc("InfoLeft.dat", left);
        WriteDesc("InfoRight.dat", right);
        Record(right == std::vector<int32_t>{0} ? 1 : 2, samples, bits, rate);
    }

    void Record(int layout, int32_t samples, int bits = 16, int rate = 22050) const
    {
        static int id = 700;
        SetClipText(QStringLiteral("SonveraWaveEditorClip,%1,%2,%3,%4,ClipPointer:%5,%6")
                        .arg(layout)
                        .arg(samples)
                        .arg(bits)
                        .arg(rate)
                        .arg(++id)
                        .arg(t.dir.path()));
    }
};

// One described block, its name packed as the descriptor holds it.
void AddBlock(std::vector<int32_t>& d, const std::vector<int32_t>& packedName, int32_t len, int32_t code,
              int32_t wavPos, int32_t filePos)
{
    d.insert(d.end(), packedName.begin(), packedName.end());
    d.insert(d.end(), {len, code, wavPos, filePos, 0, 0});
}

void Close(std::vector<int32_t>& d, int32_t blocks)
{
    d[0] = int32_t(d.size()) - 1;
    d[1] = blocks;
}

// ---------------------------------------------------------------- a paste in a child

// What a paste did, reported by the child through a pipe.
struct Outcome {
    int32_t exited = 0; // the child reported
    int32_t pasted = 0;
    int32_t samples = 0;     // of the left list pasted
    int32_t listBlocks = 0;  // blocks of that list
    int32_t newRecords = 0;  // block records added to the store
    int64_t readBytes = 0;   // read by the process during the paste (rchar)
    int64_t peakKiB = 0;     // resident memory's peak above what it was before
    int64_t memoryUsed = 0;  // the store's after the paste
    char title[128] = {};    // the first box shown
    char text[1024] = {};
};

int64_t ProcField(const char* file, const std::string& key)
{
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, key.size() + 1, key + ":") == 0)
            return std::stoll(line.substr(key.size() + 1));
    return -1;
}

// Pastes the clip on the clipboard (one channel) in a child whose address space may
// grow by headroom bytes, with the store's standard block size and budget.
Outcome PasteInChild(int64_t headroom)
{
    int fds[2];
    if (::pipe(fds) != 0) {
        ADD_FAILURE() << "no pipe";
        return {};
    }
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        Outcome o;
        WaveBlockMod& store = WaveBlockMod::Default();
        store.SetBlockSizeOverride(0);
        const int32_t records = store.BlockCount();
        const int64_t rss = PeakFromHereWithin(headroom);
        const int64_t read = ProcField("/proc/self/io", "rchar");
        {
            ScriptedResponder boxes;
            boxes.answer(vbOK);
            std::unique_ptr<BlockCarrBuffClass> l, r;
            o.pasted = ClipboardPasteWave(l, r, 1, 22050, 16);
            o.readBytes = ProcField("/proc/self/io", "rchar") - read;
            o.peakKiB = StatusKiB("VmHWM") - rss;
            if (l) {
                o.samples = l->WaveINos;
                o.listBlocks = l->BlockCountInList();
            }
            o.newRecords = store.BlockCount() - records;
            o.memoryUsed = store.MemoryUsed();
            if (!boxes.shown().empty()) {
                std::strncpy(o.title, boxes.shown()[0].title.toUtf8().constData(), sizeof o.title - 1);
                std::strncpy(o.text, boxes.shown()[0].text.toUtf8().constData(), sizeof o.text - 1);
            }
        }
        o.exited = 1;
        [[maybe_unused]] const ssize_t w = ::write(fds[1], &o, sizeof o);
        ::_exit(0);
    }
    ::close(fds[1]);
    Outcome o;
    size_t got = 0;
    while (got < sizeof o) {
        const ssize_t r = ::read(fds[0], reinterpret_cast<char*>(&o) + got, sizeof o - got);
        if (r <= 0)
            break;
        got += size_t(r);
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status)) << "the child ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    return o;
}

// A file of bytes zeros that takes no room on disk; fresh, or what is there
// lengthened with zeros.
void SparseFile(const QString& path, int64_t bytes, bool fresh = true)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_WRONLY | (fresh ? O_TRUNC : 0), 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, off_t(bytes)), 0);
    ::close(fd);
}

using ForeignClipTest = ClipboardTest;

constexpr int64_t Headroom = int64_t(384) << 20;
constexpr int32_t HalfGiga = 500000000;

TEST_F(ForeignClipTest, ForgedClipsArePastedInBoundedMemoryOrRefusedBeforeAnythingIsRead)
{
    OtherEditor other;
    const QString sparse = other.path("sparse.raw");
    SparseFile(sparse, 2 * int64_t(HalfGiga));
    const std::vector<int32_t> file = StringToLongArray(sparse);
    const std::vector<int32_t> space = StringToLongArray(q(" "));
    const std::vector<int32_t> none{0};
    // The standard block of the fixture's 64 MiB budget.
    const int32_t standard = BlockSizeFor(64 << 20, BlockSizeFloor);

    const struct {
        const char* what;
        std::function<void()> place;
        int32_t samples;   // pasted; 0 when refused
        const char* fault; // part of the refusal's text
    } cases[] = {
        {"one block of 500 M samples of a sparse file",
         [&] {
             std::vector<int32_t> d{0, 0};
             AddBlock(d, file, HalfGiga, 3, 1, 1);
             Close(d, 1);
             other.Place(d, none, HalfGiga);
         },
         HalfGiga, nullptr},
        {"3 M one-sample silence blocks",
         [&] {
             std::vector<int32_t> d{0, 0};
             for (int32_t k = 1; k <= 3000000; ++k)
                 AddBlock(d, space, 1, 5, k, 0);
             Close(d, 3000000);
             other.Place(d, none, 3000000);
         },
         3000000, nullptr},
        {"1 M one-sample blocks of a file",
         [&] {
             std::vector<int32_t> d{0, 0};
             for (int32_t k = 1; k <= 1000000; ++k)
                 AddBlock(d, file, 1, 3, k, 2 * k - 1);
             Close(d, 1000000);
             other.Place(d, none, 1000000);
         },
         1000000, nullptr},
        {"a last block past its file's end",
         [&] {
             std::vector<int32_t> d{0, 0};
             AddBlock(d, file, HalfGiga, 3, 1, 1);
             AddBlock(d, file, 2, 3, HalfGiga + 1, 2 * HalfGiga - 1);
             Close(d, 2);
             other.Place(d, none, HalfGiga + 2);
         },
         0, "holds 1000000000 bytes, too few for 2 samples from byte 999999999"},
        {"clip files of 256 MiB announcing 67108863 words and no block",
         [&] {
             for (const char* name : {"InfoLeft.dat", "InfoRight.dat"}) {
                 other.WriteDesc(name, {67108863, 0});
                 SparseFile(other.path(name), ClipFileMaxBytes, false);
             }
             other.Record(2, 1000);
         },
         0, "67108862 words follow the last block"},
        {"five blocks of 500 M samples, over 2^31 - 1",
         [&] {
             std::vector<int32_t> d{0, 0};
             for (int k = 0; k < 5; ++k)
                 AddBlock(d, file, HalfGiga, 3, 1, 1);
             Close(d, 5);
             other.Place(d, none, HalfGiga);
         },
         0, "its blocks hold 2500000000 samples, more than 2147483647"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.place();
        ASSERT_FALSE(HasFatalFailure());
        const QStringList before = QDir(work.path()).entryList(QDir::Files);
        const Outcome o = PasteInChild(Headroom);
        ASSERT_TRUE(o.exited);
        std::printf("[ peak     ] %s: %lld KiB above the start\n", c.what, static_cast<long long>(o.peakKiB));
        if (c.samples) {
            EXPECT_TRUE(o.pasted) << o.text;
            EXPECT_EQ(o.samples, c.samples);
            // Blocks of this store's size, not one per foreign block.
            EXPECT_LE(o.listBlocks, c.samples / standard + 2);
            EXPECT_EQ(o.memoryUsed, 0);
        } else {
            EXPECT_FALSE(o.pasted);
            EXPECT_EQ(QString::fromUtf8(o.title), FaultTitle);
            EXPECT_TRUE(QString::fromUtf8(o.text).contains(QLatin1String(c.fault))) << o.text;
            EXPECT_TRUE(QString::fromUtf8(o.text).contains(q("InfoLeft.dat can not be used"))) << o.text;
            EXPECT_LT(o.readBytes, 1 << 20) << "samples or a clip file's words were read";
            if (ResidentFiguresHold) {
                EXPECT_LE(o.peakKiB, 6 << 10) << "a refused clip cost more than 6 MiB";
            }
            EXPECT_EQ(o.newRecords, 0);
            EXPECT_EQ(QDir(work.path()).entryList(QDir::Files), before);
        }
    }
}

// ---------------------------------------------------------------- genuine clips

// The other editor's list of one channel of a WAV read in place, edited: a part cut
// out, a long and a short silence, and samples of its own in a block file.
struct Edited {
    std::unique_ptr<BlockCarrBuffClass> list;
    Samples samples;
};

Edited EditedChannel(WaveBlockMod& s, int32_t entry, int64_t dataPos, const Samples& wav, int channel,
                     int channels, int bytes)
{
    const int32_t frames = int32_t(wav.size()) / channels;
    const int32_t whole = s.BlockCreate(frames, BlkSilence);
    s.BlockPlaceInFile(whole, BlkOrg, entry, dataPos + channel * bytes);
    s.BlockMutable(whole).WavPos = 1;
    const auto [head, rest] = s.BlockBreak(whole, 1200);
    const auto [cut, tail] = s.BlockBreak(rest, 3100);
    s.BlockRelease(cut);
    const Samples own = Ramp(900, -450 + 100 * channel);
    const int32_t mem = s.BlockCreate(900, BlkMem);
    s.BlockMutable(mem).Samples = SampleBuffer(own);
    s.BlockMutable(mem).WavPos = 1;
    s.BlockWriteToFile(mem);
    const int32_t moved = s.BlockCopyPart(mem, 301, 600);
    s.BlockMoveToFile(moved);

    Edited e;
    const auto channelOf = [&](int32_t from, int32_t to) {
        for (int32_t k = from; k <= to; ++k)
            e.samples.push_back(bytes == 1 ? int16_t(wav[size_t((k - 1) * channels + channel)] / 256)
                                           : wav[size_t((k - 1) * channels + channel)]);
    };
    std::vector<int32_t> blocks;
    const auto add = [&](int32_t b) {
        s.BlockMutable(b).WavPos = int32_t(e.samples.size()) + 1;
        blocks.push_back(b);
    };
    add(head);
    channelOf(1, 1199);
    add(s.BlockCreate(2000, BlkSilence));
    e.samples.insert(e.samples.end(), 2000, 0);
    add(mem);
    e.samples.insert(e.samples.end(), own.begin(), own.end());
    add(tail);
    channelOf(3100, frames);
    add(s.BlockCreate(30, BlkSilence));
    e.samples.insert(e.samples.end(), 30, 0);
    add(moved);
    e.samples.insert(e.samples.end(), own.begin() + 300, own.begin() + 600);
    e.list = std::make_unique<BlockCarrBuffClass>(s);
    e.list->BuffBlocksPutFresh(blocks);
    return e;
}

TEST_F(ForeignClipTest, AGenuineClipOfAWavReadInPlacePastesSampleForSample)
{
    const struct {
        int channels, bits;
    } layouts[] = {{1, 8}, {1, 16}, {2, 8}, {2, 16}};
    for (const auto& l : layouts) {
        SCOPED_TRACE(testing::Message() << l.channels << " channels, " << l.bits << " bits");
        OtherEditor other;
        const QString wav = other.path("song.wav");
        SoxSynth(wav, 22050, l.channels, l.bits, 6000);
        const Samples decoded = SoxSamples(wav);
        const auto [dataAt, dataBytes] = WavDataChunk(ReadAllBytes(wav));
        ASSERT_EQ(dataBytes, 6000 * l.channels * l.bits / 8);
        WaveBlockMod& s = other.t.store;
        const int32_t entry = s.OrgFileRegister(wav, l.channels, l.bits);
        ASSERT_NE(entry, 0);
        std::vector<Edited> edited;
        for (int c = 0; c < l.channels; ++c)
            edited.push_back(EditedChannel(s, entry, dataAt + 1, decoded, c, l.channels, l.bits / 8));
        const auto desc = [&](size_t c) { return BlockListEncode(s, edited[c].list->BuffBlocksGet()); };
        other.Place(desc(0), l.channels == 2 ? desc(1) : std::vector<int32_t>{0},
                    int32_t(edited[0].samples.size()), l.bits);

        std::unique_ptr<BlockCarrBuffClass> left, right;
        ASSERT_TRUE(ClipboardPasteWave(left, right, 0, 22050, l.bits));
        EXPECT_EQ(ListSamples(*left), edited[0].samples);
        EXPECT_EQ(ListSamples(*right), edited[size_t(l.channels - 1)].samples);
        EXPECT_EQ(WaveBlockMod::Default().CheckConsistency(true), "");
    }
}

} // namespace
