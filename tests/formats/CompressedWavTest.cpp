/*
 * Loads compressed and otherwise non-PCM WAV files into a document and compares the outcome with
 * what ffmpeg or sox decodes from the same file. A successful load decodes the sound to a 16-bit
 * temporary file in the work folder, and the document's blocks then refer to that file instead of
 * holding samples in memory. The tests follow this path from decoding accuracy, through the fact
 * chunk's length and refused or interrupted loads, to the deletion of the temporary file once no
 * block needs it. The fixture's document, block store and work folder are shared by the steps of a
 * test, so a loop's later cases start from whatever the earlier ones left behind.
 */
#include "CompressedWavFixture.h"

#include "formats/CodecLstFrm.h"

#include "../support/ChildProcess.h"
#include "../support/ScriptedResponder.h"

#include <QThread>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <initializer_list>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// ---------------------------------------------------------------- decoding

struct CodecCase {
    // Becomes the last part of the test's name, so it may hold letters, digits and underscores but
    // no spaces, and must be unique in the list.
    const char* name;
    // Options passed to ffmpeg to choose the encoder of the input file.
    QStringList codec;
    int rate;
    int channels;
    // ffmpeg's IMA ADPCM decoder rounds each step differently from the reference
    // algorithm (and drifts by tens of units); sox follows the reference.
    Samples (*reference)(const QString&) = FfmpegS16;
};

// googletest finds this overload by the argument's type and prints the case's name in failure
// messages instead of its raw bytes.
void PrintTo(const CodecCase& c, std::ostream* os) { *os << c.name; }

// Joins the fixture to the parameter, so that each codec runs with its own fresh document and work
// folder.
class Codecs : public CompressedWav, public ::testing::WithParamInterface<CodecCase> {};

TEST_P(Codecs, LoadWithTheReferenceSamplesFromADecodedFileInTheWorkFolder)
{
    const CodecCase& c = GetParam();
    const QString p = Ffmpeg(QStringLiteral("in.wav"), c.codec, c.rate, c.channels);
    // Tag 1 is plain PCM, which would not go through the decoder and would make the comparison
    // below prove nothing.
    ASSERT_NE(FormatTagOf(p), 1) << "the file must not be plain PCM";
    const Samples want = c.reference(p);
    // Guards against a failed reference decoding: two empty sample lists would agree with each
    // other.
    ASSERT_GT(want.size(), 1000u);

    // A value the load must overwrite; without it the check for 0 below could pass because nothing
    // had touched the variable.
    AuEncodingChoice = 9;
    // The empty list says that no message box may appear during the load.
    ASSERT_TRUE(WithBoxes({}, [&] { return LoadWave(p); }));
    EXPECT_EQ(doc.WavFmtFreq, c.rate);
    EXPECT_EQ(doc.WavFmtChannel, c.channels);
    EXPECT_EQ(doc.WavFmtBits, 16);
    EXPECT_EQ(AuEncodingChoice, 0);
    EXPECT_FALSE(doc.DataChanged);
    EXPECT_FALSE(doc.HasUndoData());
    for (int ch = 1; ch <= c.channels; ++ch) {
        SCOPED_TRACE(testing::Message() << "channel " << ch);
        // The reference is interleaved, so each channel is picked out before it is compared with
        // the document's separate channel.
        const Samples ref = ChannelOf(want, c.channels, ch);
        const Samples got = DocChannel(doc, ch);
        ASSERT_EQ(got.size(), ref.size());
        // The largest difference and its position are kept so that a bad decoding gives one
        // failure per channel, not one per sample.
        int worst = 0;
        size_t at = 0;
        for (size_t i = 0; i < got.size(); ++i)
            if (std::abs(int(got[i]) - int(ref[i])) > worst) {
                worst = std::abs(int(got[i]) - int(ref[i]));
                at = i;
            }
        // One unit of difference is allowed because two decoders may round the same value
        // differently.
        EXPECT_LE(worst, 1) << "at sample " << at;
    }

    // The document reads the decoded file in place; the compressed file is not held.
    ASSERT_GT(doc.OrgRoFileInUse, 0);
    const QStringList work = t.files();
    ASSERT_EQ(work.size(), 1) << work.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(work[0].startsWith(QLatin1String("tm")) && work[0].endsWith(QLatin1String(".tmp")));
    // Both sides must be the canonical path, since the temporary folder may be reached through a
    // symbolic link.
    EXPECT_EQ(Source().Name, QFileInfo(t.path(work[0])).canonicalFilePath());
    // An owned file is one the program deletes itself; the lifecycle test at the end checks that
    // this happens.
    EXPECT_TRUE(Source().Owned);
    EXPECT_EQ(Source().Bits, 16);
    EXPECT_FALSE(Registered(p));
    // Each left-channel block must refer to a file; together with the memory check below this
    // shows that the load made no second copy of the sound.
    for (int32_t b : doc.BlocksL())
        EXPECT_EQ(t.store.Block(b).Type, BlkOrg);
    EXPECT_EQ(t.store.MemoryUsed(), 0) << "the decoded samples are not copied";
}

// The IMA ADPCM rows name sox as their reference and the others keep the default, ffmpeg. The
// lambda at the end turns each case's name into the test's name.
INSTANTIATE_TEST_SUITE_P(
    Ffmpeg, Codecs,
    ::testing::Values(CodecCase{"MsAdpcmStereo", {QStringLiteral("-c:a"), QStringLiteral("adpcm_ms")}, 22050, 2},
                      CodecCase{"MsAdpcmMono", {QStringLiteral("-c:a"), QStringLiteral("adpcm_ms")}, 11025, 1},
                      CodecCase{"ImaAdpcmMono", {QStringLiteral("-c:a"), QStringLiteral("adpcm_ima_wav")}, 8000, 1, SoxS16},
                      CodecCase{"ImaAdpcmStereo", {QStringLiteral("-c:a"), QStringLiteral("adpcm_ima_wav")}, 44100, 2, SoxS16},
                      CodecCase{"ALawStereo", {QStringLiteral("-c:a"), QStringLiteral("pcm_alaw")}, 11025, 2},
                      CodecCase{"MuLawMono", {QStringLiteral("-c:a"), QStringLiteral("pcm_mulaw")}, 8000, 1},
                      CodecCase{"Float32Stereo", {QStringLiteral("-c:a"), QStringLiteral("pcm_f32le")}, 44100, 2},
                      CodecCase{"Pcm24Mono", {QStringLiteral("-c:a"), QStringLiteral("pcm_s24le")}, 48000, 1},
                      CodecCase{"Pcm24Stereo", {QStringLiteral("-c:a"), QStringLiteral("pcm_s24le")}, 96000, 2}),
    [](const ::testing::TestParamInfo<CodecCase>& info) { return std::string(info.param.name); });

// The length may differ by up to 1152 samples, one MPEG-1 Layer III frame, because decoders treat
// the encoder's delay and padding at the ends differently.
TEST_F(CompressedWav, Mp3InWavLoadsWithinOneFrameOfFfmpegsLength)
{
    const QString p = Ffmpeg(QStringLiteral("mp3.wav"),
                             {QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-b:a"),
                              QStringLiteral("128k")},
                             44100, 2, 1.0);
    // 0x55 is the WAV tag for MP3; the check shows that the encoder really ran and wrote what the
    // test is about.
    ASSERT_EQ(FormatTagOf(p), 0x55);
    const Samples want = FfmpegS16(p);
    ASSERT_TRUE(WithBoxes({}, [&] { return LoadWave(p); }));
    EXPECT_EQ(doc.WavFmtFreq, 44100);
    EXPECT_EQ(doc.WavFmtChannel, 2);
    // The reference holds left and right in turn, so two values make one frame.
    const int64_t frames = int64_t(want.size() / 2);
    EXPECT_LE(std::abs(int64_t(doc.LenL()) - frames), 1152) << doc.LenL() << " against " << frames;
    EXPECT_EQ(doc.LenR(), doc.LenL());
    // Decoded sound, not noise or silence: each channel's level matches ffmpeg's.
    for (int ch = 1; ch <= 2; ++ch) {
        // Comparing levels needs no alignment of the two decodings, which a shift of a few samples
        // would spoil in a sample by sample comparison. The ratio may be off by 5 percent.
        const double ref = Rms(ChannelOf(want, 2, ch));
        EXPECT_NEAR(Rms(DocChannel(doc, ch)) / ref, 1.0, 0.05) << "channel " << ch;
    }
    EXPECT_FALSE(Registered(p));
}

// Compressed samples come in whole blocks; the decoder gives the padding of the last
// one too, and the fact chunk says where the sound ends.
TEST_F(CompressedWav, SoxFilesOpenWithTheFactChunksSampleCount)
{
    struct Case {
        const char* name;
        const char* encoding;
        int channels;
        uint16_t tag;
        // Serves three times: as the length asked of sox, as the count expected in the fact chunk
        // and as the document's final length.
        int samples;
    };
    // sox's MS ADPCM blocks at 8 kHz hold 500 samples, so 8000 leave no padding.
    const Case cases[] = {
        {"gsm.wav", "gsm-full-rate", 1, 0x31, 8000},
        {"ima.wav", "ima-adpcm", 1, 0x11, 8000},
        {"ima2.wav", "ima-adpcm", 2, 0x11, 8000},
        {"ms.wav", "ms-adpcm", 1, 0x02, 8000},
        {"ms2.wav", "ms-adpcm", 2, 0x02, 8000},
        {"msShort.wav", "ms-adpcm", 1, 0x02, 7777},
        {"msShort2.wav", "ms-adpcm", 2, 0x02, 7777},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString p = SoxEncoded(QLatin1String(c.name), c.channels, c.encoding, c.samples);
        ASSERT_EQ(FormatTagOf(p), c.tag);
        // Checked first, since the test of the document's length means nothing unless the file
        // really carries this count.
        ASSERT_EQ(FactCount(ReadAllBytes(p)), c.samples);
        ASSERT_TRUE(WithBoxes({}, [&] { return LoadWave(p); }));
        EXPECT_EQ(doc.WavFmtChannel, c.channels);
        EXPECT_EQ(doc.LenL(), c.samples);
        // A mono document has nothing in its right channel, so its length there is 0.
        EXPECT_EQ(doc.LenR(), c.channels == 2 ? c.samples : 0);
        // The decoded file may be longer than the document. For 7777 samples in blocks of 500, 16
        // blocks are needed, which decode to 8000 frames, and the last 223 are padding that the
        // document must leave out.
        EXPECT_GE(DecodedFrames(), c.samples);
        // The samples kept are sox's own decoding of the file.
        const Samples want = SoxS16(p);
        for (int ch = 1; ch <= c.channels; ++ch) {
            SCOPED_TRACE(testing::Message() << "channel " << ch);
            Samples ref = ChannelOf(want, c.channels, ch);
            ASSERT_GE(ref.size(), size_t(c.samples));
            // sox may give the padding too, so its decoding is cut to the same count before
            // comparing.
            ref.resize(size_t(c.samples));
            const Samples got = DocChannel(doc, ch);
            // With unequal lengths the loop below could read past the end of the reference.
            if (got.size() != ref.size())
                continue; // told above; the other cases still run
            int worst = 0;
            for (size_t i = 0; i < got.size(); ++i)
                worst = std::max(worst, std::abs(int(got[i]) - int(ref[i])));
            EXPECT_LE(worst, 1);
        }
    }
}

// A fact chunk that gives no usable count, or more than decodes, keeps every decoded frame.
TEST_F(CompressedWav, WithoutAUsableFactCountEveryDecodedFrameIsKept)
{
    // One valid file is taken apart into chunks here, and each case below changes just its fact
    // chunk.
    const std::vector<Chunk> sox = ChunksOf(ReadAllBytes(SoxEncoded(QStringLiteral("ima.wav"), 1, "ima-adpcm")));
    const auto fact = std::find_if(sox.begin(), sox.end(), [](const Chunk& c) { return c.id == "fact"; });
    ASSERT_NE(fact, sox.end());
    // An index, not the iterator, because each case edits its own copy of the list and an iterator
    // belongs to the original.
    const size_t factAt = size_t(fact - sox.begin());
    struct Case {
        const char* name;
        // Changes the chunk list in place before the file is put together again.
        std::function<void(std::vector<Chunk>&)> edit;
    };
    const Case cases[] = {
        {"no fact chunk", [&](std::vector<Chunk>& c) { c.erase(c.begin() + qsizetype(factAt)); }},
        {"a count of 0", [&](std::vector<Chunk>& c) { c[factAt].body = Le32(0); }},
        {"a count larger than decodes", [&](std::vector<Chunk>& c) { c[factAt].body = Le32(9000); }},
        {"the largest count", [&](std::vector<Chunk>& c) { c[factAt].body = Le32(0xFFFFFFFF); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case, so that one edit, such as the removal of the fact chunk,
        // does not carry over to the next.
        std::vector<Chunk> chunks = sox;
        c.edit(chunks);
        const QString p = Write(QStringLiteral("edited.wav"), RiffOf(chunks));
        ASSERT_TRUE(WithBoxes({}, [&] { return LoadWave(p); }));
        const int64_t decoded = DecodedFrames();
        // More than 8000 means that the padding of the last block is there to be kept. Fewer than
        // 9000 means that the count of 9000 used above is indeed larger than what decodes.
        EXPECT_GT(decoded, 8000);
        EXPECT_LT(decoded, 9000);
        EXPECT_EQ(doc.LenL(), decoded);
    }
}

TEST_F(CompressedWav, FloatSamplesAreScaledAndClampedToSixteenBits)
{
    // Written by hand: tools clip floats to -1..1 on the way in.
    const float values[] = {0.5f, 2.0f, -3.0f, -1.0f, 0.0f, 0.25f, 1.0f};
    // The seven floats are taken as their 28 bytes in memory, which is the file's layout on a
    // little-endian machine.
    const QByteArray data(reinterpret_cast<const char*>(values), sizeof values);
    // Format tag 3 is IEEE float, here mono at 8000 Hz with 32 bits a sample.
    const QString p = Write(QStringLiteral("float.wav"), Wave(Fmt(3, 1, 8000, 32), data));
    ASSERT_TRUE(WithBoxes({}, [&] { return LoadWave(p); }));
    // The scale is 32767 with rounding: 0.5 gives 16383.5 and so 16384, 0.25 gives 8191.75 and so
    // 8192, and -1.0 gives -32767. Values out of range stop at the limits: 2.0 would be 65534 and
    // becomes 32767, -3.0 would be -98301 and becomes -32768.
    EXPECT_EQ(DocChannel(doc, 1), (Samples{16384, 32767, -32768, -32767, 0, 8192, 32767}));
    EXPECT_EQ(doc.WavFmtFreq, 8000);
}

// An RF64 file (as ffmpeg -rf64 always writes it, as recordings past 4 GB need), and a
// FLAC or CAF file named .wav, have neither the RIFF marks nor a registered tag where a
// WAV keeps its tag: the decoder reads them, sample for sample as the file they were
// made from.
TEST_F(CompressedWav, FilesWithoutTheRiffMarksThatTheDecoderReadsOpen)
{
    const auto list = [](std::initializer_list<const char*> words) {
        QStringList l;
        for (const char* w : words)
            l << QLatin1String(w);
        return l;
    };
    // The audio is copied, not encoded again, so the RF64 file carries exactly the samples of its
    // source.
    const QStringList rf64 = list({"-c:a", "copy", "-rf64", "always", "-f", "wav"});
    struct Case {
        const char* name;
        int bits, channels;
        QStringList output; // ffmpeg's options for the file
        QByteArray mark;    // its first bytes
    };
    const Case cases[] = {
        {"RF64, 16-bit mono", 16, 1, rf64, "RF64"},
        {"RF64, 16-bit stereo", 16, 2, rf64, "RF64"},
        {"RF64, 24-bit mono", 24, 1, rf64, "RF64"},
        {"RF64, 24-bit stereo", 24, 2, rf64, "RF64"},
        {"FLAC named .wav", 16, 2, list({"-c:a", "flac", "-f", "flac"}), "fLaC"},
        {"CAF named .wav", 16, 1, list({"-f", "caf"}), "caff"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Files of their own: a document may still read the last case's source in place.
        const QString source = Path(QStringLiteral("source%1.wav").arg(++n));
        // The -D option turns off sox's dither, which would otherwise add random noise to the
        // samples. The length is given as a count, 2203 samples, which the size checks below rely
        // on.
        ASSERT_TRUE(RunTool(QStringLiteral("sox"),
                            {QStringLiteral("-D"), QStringLiteral("-r"), QStringLiteral("22050"), QStringLiteral("-c"),
                             QString::number(c.channels), QStringLiteral("-n"), QStringLiteral("-b"),
                             QString::number(c.bits), source, QStringLiteral("synth"), QStringLiteral("2203s"),
                             QStringLiteral("whitenoise"), QStringLiteral("sine"), QStringLiteral("440")}));
        const QString p = Path(QStringLiteral("field%1.wav").arg(n));
        ASSERT_TRUE(RunTool(QStringLiteral("ffmpeg"),
                            QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                                        QStringLiteral("-i"), source}
                                + c.output + QStringList{p}));
        // Shows that ffmpeg wrote the intended container, whatever the file's name says.
        ASSERT_TRUE(ReadAllBytes(p).startsWith(c.mark));
        const uint16_t tag = FormatTagOf(p);
        QString hex, name, company, description;
        // The lookup takes a signed 16-bit number, so tags above 32767 are passed as negative
        // values.
        CodecLstFrm().GetCodedInfo(int16_t(tag), hex, name, company, description);
        // In these files the bytes at the tag's place are unrelated data. They must not happen to
        // match a registered tag, or the case would test another path; 0xFFFE is excluded by
        // itself because the lookup answers question marks for it as well.
        ASSERT_TRUE(hex == QLatin1String("????") && tag != 0xFFFE) << "a registered tag where a WAV keeps it: " << tag;

        // What the RIFF WAV itself opens to: read in place at 16 bits, decoded to 16 at 24.
        ASSERT_TRUE(WithBoxes({}, [&] { return LoadWave(source); }));
        // Taken out of the document now, because the next load replaces its contents. The second
        // entry stays empty for mono and is not read then.
        const Samples fromSource[] = {DocChannel(doc, 1), c.channels == 2 ? DocChannel(doc, 2) : Samples()};
        // sox reads 16 bits as they are; the 24-bit rows above are within one of ffmpeg.
        const Samples reference = c.bits == 16 ? SoxS16(source) : FfmpegS16(source);
        // At 16 bits nothing is rounded, so the samples must be equal; 24 bits have to be reduced
        // to 16, where a difference of one is allowed.
        const int within = c.bits == 16 ? 0 : 1;

        ASSERT_TRUE(WithBoxes({}, [&] { return LoadWave(p); }));
        EXPECT_EQ(doc.WavFmtFreq, 22050);
        EXPECT_EQ(doc.WavFmtChannel, c.channels);
        EXPECT_EQ(doc.WavFmtBits, 16);
        for (int ch = 1; ch <= c.channels; ++ch) {
            SCOPED_TRACE(testing::Message() << "channel " << ch);
            const Samples got = DocChannel(doc, ch);
            // Whatever the container, the same sound must open to exactly the same samples.
            EXPECT_EQ(got, fromSource[ch - 1]);
            const Samples ref = ChannelOf(reference, c.channels, ch);
            // Both sizes are settled before the loop, which indexes the two lists together.
            ASSERT_EQ(got.size(), 2203u);
            ASSERT_EQ(ref.size(), 2203u);
            int worst = 0;
            for (size_t i = 0; i < got.size(); ++i)
                worst = std::max(worst, std::abs(int(got[i]) - int(ref[i])));
            EXPECT_LE(worst, within);
        }
        EXPECT_EQ(t.files().size(), 1) << "the document reads a decoded file";
        EXPECT_FALSE(Registered(p));
    }
}

// ---------------------------------------------------------------- failures

TEST_F(CompressedWav, RefusedFilesLeaveTheDocumentBlocksAndWorkFolderAsTheyWere)
{
    // A document that was open before: a PCM file read in place, then edited.
    const QString previous = Ffmpeg(QStringLiteral("previous.wav"), {QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")},
                                    11025, 1);
    ASSERT_TRUE(LoadWave(previous));
    // Gives the document an edit and an undo step, so that a refused load which resets the
    // document would be noticed even if it read the old file again.
    doc.WaveDataDelete(10, 1, 5, QStringLiteral("Delete"), true);
    const Samples before = DocChannel(doc, 1);
    // The state that each refused load below must leave untouched: samples, number of blocks in
    // use and the source file.
    const int inUse = BlocksInUse(t.store);
    const int32_t sourceBefore = doc.OrgRoFileInUse;

    // An MS ADPCM file whose data chunk is empty: the decoder gets no sample from it.
    QByteArray adpcm = ReadAllBytes(Ffmpeg(QStringLiteral("adpcm.wav"), {QStringLiteral("-c:a"), QStringLiteral("adpcm_ms")},
                                           8000, 1));
    const auto [dataAt, dataSize] = WavDataChunk(adpcm);
    ASSERT_GT(dataAt, 0);
    // Cuts the file where its samples begin and sets the four bytes before that point, the data
    // chunk's size, to 0.
    adpcm.truncate(dataAt);
    adpcm.replace(dataAt - 4, 4, Le32(0));

    // The fields up to the channel mask take 24 bytes and the sub-format the last 16. The value 22
    // is the size of the extension that follows it: 2 bytes of valid bits, 4 of mask and 16 of
    // sub-format.
    QByteArray extensible = Le16(0xFFFE) + Le16(1) + Le32(8000) + Le32(16000) + Le16(2) + Le16(16) + Le16(22) + Le16(16)
                          + Le32(4) + QByteArray(16, '\x5A'); // a sub-format no one registered
    const QByteArray someData(400, '\x11');
    // PCM on the registered base GUID, which the decoder reads, with no samples.
    const QByteArray extensiblePcm = extensible.left(24) + Le16(1) + Le16(0) + Le16(0) + Le16(0x10)
                                   + QByteArray::fromHex("800000aa00389b71");

    // MP3 in a WAV as ffmpeg writes it, its frames damaged three ways.
    const QByteArray mp3 = ReadAllBytes(Mp3Wav(QStringLiteral("mp3.wav"), 0.5));
    const auto [mp3At, mp3Size] = WavDataChunk(mp3);
    ASSERT_GT(mp3At, 0);
    ASSERT_GT(mp3Size, 400);
    QByteArray zeroed = mp3;
    zeroed.replace(mp3At, mp3Size, QByteArray(mp3Size, '\0'));
    QByteArray scrambled = mp3;
    // Fills the data with a repeatable pattern, starting 13, 151. The remainder is at most 250, so
    // the byte 0xFF, with which an MP3 frame header begins, never occurs and the decoder finds no
    // frame.
    for (qsizetype i = 0; i < mp3Size; ++i)
        scrambled[mp3At + i] = char((i * 7919 + 13) % 251);
    // Three bytes are left of the sound, less than the four of an MP3 frame header, while the
    // chunk's size still promises the full length.
    const QByteArray cut = mp3.left(mp3At + 3);
    // Gives back a function because the message contains the path, which is known only when the
    // case's file is written. The texts are captured by value, since the parameters are gone by
    // the time it is called.
    const auto dataFailure = [](QString no, QString hex, QString name) {
        return [=](const QString& p) { return DataFailure(p, no, hex, name); };
    };
    const auto mp3Failure = dataFailure(QStringLiteral("85"), QStringLiteral("0055"),
                                        QStringLiteral("WAVE_FORMAT_MPEGLAYER3"));

    // For files whose format has no decoder: the message describes the codec and does not need the
    // path.
    const auto failure = [](QString no, QString hex, QString name, QString company, QString description) {
        return [=](const QString&) { return std::vector<Box>{{Program, DecodeFailure(no, hex, name, company, description)}}; };
    };
    const QString unknown = QStringLiteral("Unknown");
    struct Case {
        const char* name;
        QByteArray bytes;
        // The message boxes expected for the file at the given path, in order.
        std::function<std::vector<Box>(const QString&)> boxes;
    };
    // The decimal numbers are the tags read as signed 16-bit values: 0xA100 is 41216, less 65536
    // gives -24320, and 0xFFFE gives -2 in the same way.
    const std::vector<Case> cases = {
        {"a registered tag no codec reads", Wave(Fmt(0x2000, 1, 8000, 4), someData),
         failure(QStringLiteral("8192"), QStringLiteral("2000"), QStringLiteral("WAVE_FORMAT_DVM"),
                 QStringLiteral("FAST Multimedia AG"), QStringLiteral("Not specified"))},
        {"a registered tag above 32767", Wave(Fmt(0xA100, 1, 8000, 4), someData),
         failure(QStringLiteral("-24320"), QStringLiteral("A100"), QStringLiteral("WAVE_FORMAT_COMVERSEINFOSYS_G723_1"),
                 QStringLiteral("Comverse Infosys Ltd."), QStringLiteral("Not specified"))},
        {"MS ADPCM without samples", adpcm,
         dataFailure(QStringLiteral("2"), QStringLiteral("0002"), QStringLiteral("WAVE_FORMAT_ADPCM"))},
        {"MP3 frames overwritten by zeros", zeroed, mp3Failure},
        {"MP3 frames overwritten by other bytes", scrambled, mp3Failure},
        {"MP3 cut inside its first frame", cut, mp3Failure},
        {"extensible PCM without samples", Wave(extensiblePcm, {}),
         dataFailure(QStringLiteral("-2"), QStringLiteral("????"), QStringLiteral("Unknown"))},
        {"a tag not in the table", Wave(Fmt(0x7777, 1, 8000, 8), someData),
         failure(QStringLiteral("30583"), QStringLiteral("????"), unknown, unknown, unknown)},
        {"extensible with an unknown sub-format", Wave(extensible, someData),
         failure(QStringLiteral("-2"), QStringLiteral("????"), unknown, unknown, unknown)},
        // Decoding runs here, and fails: the file is no WAV at all.
        {"a text file named .wav", QByteArray("Shopping list for the weekend:\neggs, milk, bread and some tea\n"),
         [](const QString& p) {
             return std::vector<Box>{{QStringLiteral("Error Loading ") + p, QStringLiteral("This is not a Wave (wav) file")},
                                     {Program, LoadFailed}};
         }},
        {"four channels",
         ReadAllBytes(Ffmpeg(QStringLiteral("quad.wav"), {QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")}, 8000, 4)),
         [](const QString& p) {
             // The byte position counts from 1: 12 bytes of RIFF header, 8 of chunk header and 2
             // of tag come before the channel count, so it starts at byte 23.
             return std::vector<Box>{{QStringLiteral("Error Loading ") + p,
                                      QStringLiteral("Channel info invalid at byte location 23")},
                                     {Program, LoadFailed}};
         }},
    };
    // The same edited document goes through all the cases, so damage done by one refusal would
    // also show in the later ones.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString p = Write(QStringLiteral("bad.wav"), c.bytes);
        // A tag of 1 would be read as plain PCM and not reach the code under test.
        ASSERT_NE(FormatTagOf(p), 1);
        EXPECT_FALSE(WithBoxes(c.boxes(p), [&] { return LoadWave(p); }));
        EXPECT_FALSE(progress::Visible());
        EXPECT_EQ(DocChannel(doc, 1), before) << "the document changed";
        EXPECT_TRUE(doc.HasUndoData());
        EXPECT_EQ(doc.OrgRoFileInUse, sourceBefore);
        EXPECT_EQ(BlocksInUse(t.store), inUse) << "blocks were left behind";
        // The earlier document reads its PCM file in place, outside the work folder, so the folder
        // must be empty.
        EXPECT_EQ(t.files(), QStringList()) << "a decoded file was left in the work folder";
        EXPECT_FALSE(Registered(p));
    }
}

// A decoded file that cannot be written whole is no fault of the data or a missing codec.
TEST_F(CompressedWav, ADecodedFileThatCannotBeWrittenSaysSo)
{
    const QString p = Ffmpeg(QStringLiteral("adpcm.wav"), {QStringLiteral("-c:a"), QStringLiteral("adpcm_ms")}, 22050, 2);
    const QString stopped = QStringList({QStringLiteral("There was some problem opening this compressed wave file."),
                                         QStringLiteral("The decodeing was started but could not continue."),
                                         QStringLiteral("If the free space in the disk is low, you can try again by "
                                                        "freeing up the space.")})
                                .join(QLatin1Char('\n'));
    // The file size limit holds for a whole process, so it is set in a child and cannot disturb
    // the other tests. SIGXFSZ is ignored there because its default action ends the process;
    // ignored, it lets the write fail with an error that the program can report.
    const int status = RunInChild([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit rl{};
        ::getrlimit(RLIMIT_FSIZE, &rl);
        // Lowers the soft limit alone; the hard limit stays as it was read.
        rl.rlim_cur = 20000; // the decoded file needs about 35 kB
        ::setrlimit(RLIMIT_FSIZE, &rl);
        ScriptedResponder boxes;
        boxes.answer(vbOK);
        if (LoadWave(p))
            return 10;
        // Exactly one box with this text counts as success. The child's result reaches the parent
        // as a number, so each way to fail has its own.
        return boxes.shown().size() == 1 && boxes.shown()[0].text == stopped ? 0 : 11;
    });
    EXPECT_EQ(status, 0) << "10 loaded, 11 another message, over 128 a signal";
    EXPECT_EQ(t.files(), QStringList()) << "a decoded file was left in the work folder";
}

TEST_F(CompressedWav, ADecodedFileTheReaderCannotUseGetsTheReadersOwnMessages)
{
    // mu-law decodes fine, but at 500 Hz the decoded PCM file is refused like any other.
    const QString p = Write(QStringLiteral("slow.wav"), Wave(Fmt(7, 1, 500, 8), QByteArray(400, '\x55')));
    // Two boxes in this order: the reader's reason for the refusal, then the general message that
    // the load failed.
    EXPECT_FALSE(WithBoxes({{Program, QStringLiteral("Sampling rate 500 Hz is not supported")}, {Program, LoadFailed}},
                           [&] { return LoadWave(p); }));
    EXPECT_EQ(BlocksInUse(t.store), 0);
    EXPECT_EQ(doc.LenL(), 0);
    EXPECT_EQ(t.files(), QStringList()) << "the refused decoded file is removed at once";
}

// ---------------------------------------------------------------- the file opened

// The disk-space question comes between the reader's checks and the decoding, and may
// stay open a long time: whatever another user then puts at the name, the decoding
// reads the file the reader opened.
class ChangeWhileAsked : public DiskSpaceDialog {
public:
    explicit ChangeWhileAsked(std::function<void()> change)
        : change_(std::move(change))
    {
    }
    // Makes the change at the moment the user would be looking at the question, then agrees to go
    // on, so that the decoding starts after the name has changed. The amounts passed in do not
    // matter here.
    bool AskToContinue(int64_t, int64_t, int64_t, int64_t) override
    {
        ++asked;
        change_();
        return true;
    }
    // Lets the test confirm that the question came, and so that the change was really made during
    // the load.
    int asked = 0;

private:
    std::function<void()> change_;
};

TEST_F(CompressedWav, TheDecoderReadsTheFileTheReaderOpened)
{
    const QStringList adpcm{QStringLiteral("-c:a"), QStringLiteral("adpcm_ms")};
    // The two files differ in rate and channels, so reading the wrong one shows in the document's
    // format as well as in its samples.
    const QString opened = Ffmpeg(QStringLiteral("opened.wav"), adpcm, 8000, 1);
    const QString other = Ffmpeg(QStringLiteral("other.wav"), adpcm, 22050, 2);
    // Four channels, read through the decoder, and the same with the fmt chunk 36 bytes on.
    const QString quad = Ffmpeg(QStringLiteral("quad.wav"), {QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")}, 8000, 4);
    std::vector<Chunk> chunks = ChunksOf(ReadAllBytes(quad));
    // The extra chunk takes 8 bytes of header and 28 of body, which moves the channel count from
    // byte 23 to byte 59. A message naming 59 would mean that the name was opened again.
    chunks.insert(chunks.begin(), Chunk{"JUNK", QByteArray(28, '\0')});
    const QString quadLater = Write(QStringLiteral("quad-later.wav"), RiffOf(chunks));
    // Loaded undisturbed first, to have the samples the later loads must reproduce.
    ASSERT_TRUE(WithBoxes({}, [&] { return LoadWave(opened); }));
    const Samples want = DocChannel(doc, 1);

    const QString name = Path(QStringLiteral("a.wav"));
    const QByteArray path = QFile::encodeName(name);
    // The new file is copied beside the name and then renamed over it. The name changes in one
    // step, while a file already open under it stays readable with its old contents.
    const auto renameOver = [&](const QString& from) {
        ASSERT_TRUE(QFile::copy(from, name + QStringLiteral(".new")));
        ASSERT_EQ(::rename((path + ".new").constData(), path.constData()), 0);
    };
    // A decoder that opened a FIFO at the name would wait there for a writer for ever:
    // one comes, writes nothing and goes, so that such a decoder fails instead.
    std::atomic<bool> over{false};
    std::thread writer;
    const auto fifo = [&] {
        // The name must be free first, as mkfifo fails when something already exists there.
        ASSERT_EQ(::unlink(path.constData()), 0);
        ASSERT_EQ(::mkfifo(path.constData(), 0600), 0);
        writer = std::thread([&] {
            while (!over) {
                // Without O_NONBLOCK the open would wait for a reader and the thread could not be
                // joined. With it the open fails at once while nobody reads, and is tried again
                // every 10 ms.
                const int w = ::open(path.constData(), O_WRONLY | O_NONBLOCK);
                if (w >= 0) {
                    ::close(w);
                    return;
                }
                QThread::msleep(10);
            }
        });
    };
    // Expected when a load succeeds although no disk space is free.
    const std::vector<Box> low{{Program, QStringLiteral("Free disk space for this is low.")}};
    struct Case {
        const char* name;
        QString first;
        std::function<void()> change;
        std::vector<Box> boxes; // none: the document holds the first file's samples
    };
    const Case cases[] = {
        {"another file renamed over the name", opened, [&] { renameOver(other); }, {}},
        {"a FIFO put at the name", opened, fifo, {}},
        {"the channel refusal names the byte of the file opened", quad, [&] { renameOver(quadLater); },
         {{QStringLiteral("Error Loading ") + name, QStringLiteral("Channel info invalid at byte location 23")},
          {Program, LoadFailed}}},
    };
    // No free space at all, so that the load has to ask before it decodes.
    storageServices->diskFreeSpace = [] { return int64_t(0); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // QFile::copy does not overwrite, and the previous case leaves its replacement file or
        // FIFO at the name.
        QFile::remove(name);
        ASSERT_TRUE(QFile::copy(c.first, name));
        ChangeWhileAsked dialog(c.change);
        storageServices->diskSpaceDialog = &dialog;
        // Cleared before the load, since the writer thread may start during it and would otherwise
        // stop at once.
        over = false;
        const bool loaded = WithBoxes(c.boxes.empty() ? low : c.boxes, [&] { return LoadWave(name); });
        // Set before the join: a writer still waiting for a reader ends its loop only when it sees
        // this.
        over = true;
        if (writer.joinable())
            writer.join();
        // The dialog lives for one turn of the loop, so the services must not keep its address.
        storageServices->diskSpaceDialog = nullptr;
        EXPECT_EQ(dialog.asked, 1);
        EXPECT_EQ(loaded, c.boxes.empty());
        // A refused load leaves the document of the case before, so its contents say nothing about
        // this one.
        if (!c.boxes.empty())
            continue;
        EXPECT_EQ(doc.WavFmtFreq, 8000);
        EXPECT_EQ(doc.WavFmtChannel, 1);
        EXPECT_EQ(DocChannel(doc, 1), want);
    }
}

// ---------------------------------------------------------------- lifecycle

TEST_F(CompressedWav, TheDecodedFileIsDeletedWithTheDocumentsLastBlock)
{
    const QString a = Ffmpeg(QStringLiteral("a.wav"), {QStringLiteral("-c:a"), QStringLiteral("adpcm_ms")}, 22050, 2);
    const QString b = Ffmpeg(QStringLiteral("b.wav"), {QStringLiteral("-c:a"), QStringLiteral("pcm_alaw")}, 8000, 1);
    ASSERT_TRUE(LoadWave(a));
    const QStringList first = t.files();
    ASSERT_EQ(first.size(), 1);

    // Opening another compressed file into the document replaces the first decoded file.
    ASSERT_TRUE(LoadWave(b));
    const QStringList second = t.files();
    ASSERT_EQ(second.size(), 1);
    EXPECT_NE(second, first);
    EXPECT_EQ(Source().Name, QFileInfo(t.path(second[0])).canonicalFilePath());

    // A block still holding the file keeps it past the reset.
    const int32_t kept = t.store.BlockCopy(doc.BlocksL()[0]);
    doc.StorageReset();
    EXPECT_EQ(t.files(), second);
    t.store.BlockRelease(kept);
    // With the last block released the file has no user left, and this sweep removes it from the
    // folder.
    t.store.FilesCleanUnused();
    EXPECT_EQ(t.files(), QStringList());
    EXPECT_TRUE(QFileInfo::exists(a) && QFileInfo::exists(b)) << "the compressed files are the user's";
}

} // namespace
