#include "formats/OpenSaveClass.h"
#include "formats/ChunkWriter.h"
#include "formats/SourceRuns.h"

#include "platform/FileSizeSignal.h"
#include "platform/ReplaceFile.h"
#include "platform/System.h"

#include "platform/Dialogs.h"
#include "storage/BlockFileIo.h"
#include "storage/BlockListReader.h"
#include "storage/Progress.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <vector>

namespace {

const QString WaveWriteErrorTitle = QStringLiteral("Wave file write error");
const QString AuWriteErrorTitle = QStringLiteral("Sound Clip (.au) file write error");

// The header size fields are read back as signed 32-bit numbers.
constexpr int64_t MaxWavDataBytes = INT32_MAX - 36;
constexpr int64_t MaxAuDataBytes = INT32_MAX;

QString errnoText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

bool fastCopyEnabled = true;

// Which samples go to the file: the channel choice for reading and the channels written.
struct ChannelPlan {
    int32_t readChn;  // 0 both, 1 left, 2 right
    int32_t channels; // written: 1 or 2
};

ChannelPlan channelPlan(int32_t workChn, int32_t docChannels)
{
    const bool stereo = docChannels == 2;
    if (workChn == 0 && stereo)
        return {0, 2};
    if (workChn == 2 && stereo)
        return {2, 1};
    return {1, 1};
}

// The channels a writer takes from the document, read where their blocks lie.
// Positions past the end of a shorter channel read as silence.
class ChannelSource {
public:
    ChannelSource(FileMemoClass& doc, ChannelPlan plan)
    {
        WaveBlockMod& s = doc.Store();
        if (plan.channels == 2 && doc.LenL() == doc.LenR()) {
            both_.emplace(s, doc.BlocksL(), doc.BlocksR());
            return;
        }
        first_.emplace(s, plan.readChn == 2 ? doc.BlocksR() : doc.BlocksL());
        if (plan.channels == 2)
            second_.emplace(s, doc.BlocksR());
    }

    // n frames from position from: the first channel written into a, the second into b.
    void read(int32_t from, int32_t n, int16_t* a, int16_t* b)
    {
        if (both_) {
            both_->Read(from, from + n - 1, a, b);
            return;
        }
        readPadded(*first_, from, n, a);
        if (second_)
            readPadded(*second_, from, n, b);
    }

private:
    static void readPadded(BlockListReader& r, int32_t from, int32_t n, int16_t* out)
    {
        const int32_t inside = std::clamp(r.Length() - from + 1, 0, n);
        if (inside > 0)
            r.Read(from, from + inside - 1, out);
        std::fill(out + inside, out + n, int16_t(0));
    }

    std::optional<BlockListReader> both_, first_, second_;
};

enum class SampleCode {
    Offset8, // unsigned byte: value + 128
    Le16,
    Be16,
    MuLaw,
};

// Turns document samples into file bytes.
struct SampleCoder {
    SampleCode code = SampleCode::Le16;
    int32_t scale = 1; // 256 lifts 8-bit values to 16-bit encodings
    std::vector<uint8_t> muPositive; // code for 0..32767
    std::vector<uint8_t> muNegative; // code for magnitude 0..32768 (0 unused)

    int32_t bytesPerSample() const { return code == SampleCode::Le16 || code == SampleCode::Be16 ? 2 : 1; }

    void buildMuLawTables()
    {
        int16_t expansion[256];
        OpenSaveClass::ULawTableMake(expansion);
        // Nearest expansion value; ties go to the lower code (the larger magnitude).
        muPositive.assign(32768, 255);
        for (int v = 0; v < 32768; ++v) {
            int best = 32767;
            for (int c = 128; c < 256; ++c) {
                const int d = std::abs(v - expansion[c]);
                if (d < best) {
                    best = d;
                    muPositive[size_t(v)] = uint8_t(c);
                }
            }
        }
        muNegative.assign(32769, 127);
        for (int m = 1; m <= 32768; ++m) {
            int best = 32768;
            for (int c = 0; c < 128; ++c) {
                const int d = std::abs(expansion[c] + m);
                if (d < best) {
                    best = d;
                    muNegative[size_t(m)] = uint8_t(c);
                }
            }
        }
    }

    // left[0..n-1], and right interleaved after each left sample when given.
    void encode(const int16_t* left, const int16_t* right, size_t n, uint8_t* out) const
    {
        const int32_t k = scale;
        switch (code) {
        case SampleCode::Offset8:
            run(left, right, n, out, 1, [](int16_t s, uint8_t* o) { o[0] = uint8_t(std::clamp(s + 128, 0, 255)); });
            break;
        case SampleCode::Le16:
            if constexpr (std::endian::native == std::endian::little) {
                // The common case of a large save, in a form the compiler vectorises.
                if (!right) {
                    std::memcpy(out, left, 2 * n);
                } else {
                    for (size_t i = 0; i < n; ++i) {
                        const uint32_t frame = uint16_t(left[i]) | uint32_t(uint16_t(right[i])) << 16;
                        std::memcpy(out + 4 * i, &frame, 4);
                    }
                }
                break;
            }
            run(left, right, n, out, 2, [](int16_t s, uint8_t* o) {
                o[0] = uint8_t(uint16_t(s));
                o[1] = uint8_t(uint16_t(s) >> 8);
            });
            break;
        case SampleCode::Be16:
            run(left, right, n, out, 2, [k](int16_t s, uint8_t* o) {
                const auto v = uint16_t(int16_t(std::clamp(s * k, -32768, 32767)));
                o[0] = uint8_t(v >> 8);
                o[1] = uint8_t(v);
            });
            break;
        case SampleCode::MuLaw: {
            const uint8_t* pos = muPositive.data();
            const uint8_t* neg = muNegative.data();
            run(left, right, n, out, 1, [k, pos, neg](int16_t s, uint8_t* o) {
                const int v = std::clamp(s * k, -32768, 32767);
                o[0] = v >= 0 ? pos[v] : neg[-v];
            });
            break;
        }
        }
    }

    template <class Put>
    static void run(const int16_t* left, const int16_t* right, size_t n, uint8_t* out, size_t bytes, Put put)
    {
        if (right) {
            for (size_t i = 0; i < n; ++i, out += 2 * bytes) {
                put(left[i], out);
                put(right[i], out + bytes);
            }
        } else {
            for (size_t i = 0; i < n; ++i, out += bytes)
                put(left[i], out);
        }
    }
};

void putLe16(QByteArray& h, uint32_t v)
{
    h.append(char(v & 0xFF));
    h.append(char((v >> 8) & 0xFF));
}

void putLe32(QByteArray& h, uint32_t v)
{
    putLe16(h, v & 0xFFFF);
    putLe16(h, v >> 16);
}

void putBe32(QByteArray& h, int32_t v)
{
    const auto u = uint32_t(v);
    for (int shift = 24; shift >= 0; shift -= 8)
        h.append(char((u >> shift) & 0xFF));
}

QByteArray wavHeader(int32_t channels, int32_t bits, int32_t rate, int64_t dataBytes)
{
    const int32_t blockAlign = channels * bits / 8;
    QByteArray h;
    h.reserve(44);
    h.append("RIFF", 4);
    putLe32(h, uint32_t(dataBytes + 36));
    h.append("WAVEfmt ", 8);
    putLe32(h, 16);
    putLe16(h, 1);
    putLe16(h, uint32_t(channels));
    putLe32(h, uint32_t(rate));
    putLe32(h, uint32_t(int64_t(blockAlign) * rate));
    putLe16(h, uint32_t(blockAlign));
    putLe16(h, uint32_t(bits));
    h.append("data", 4);
    putLe32(h, uint32_t(dataBytes));
    return h;
}

QByteArray auHeader(int32_t encoding, int32_t rate, int32_t channels, int64_t dataBytes)
{
    QByteArray h(".snd", 4);
    putBe32(h, 24);
    putBe32(h, int32_t(dataBytes));
    putBe32(h, encoding);
    putBe32(h, rate);
    putBe32(h, channels);
    return h;
}

QString tooLongText(const char* kind, int64_t dataBytes, int64_t most)
{
    return QStringLiteral("Too long to write as a %1 file: its samples take %2 bytes, and a %1 file holds at most %3.")
        .arg(QLatin1String(kind))
        .arg(dataBytes)
        .arg(most);
}

QString cannotWriteText(const QString& fileName, const QString& reason)
{
    return QStringLiteral("Could not write ") + fileName + QLatin1Char('\n') + reason;
}

QString lockedText(const QString& fileName)
{
    return QStringLiteral("This file ") + fileName + QStringLiteral(" is locked,\nmay be used by another program.\n")
        + QStringLiteral("Release that file and try again");
}

struct WriteJob {
    FileMemoClass* doc;
    WaveBlockMod* store;
    int32_t blockSize;
    int32_t first;  // 1-based position of the first frame
    int64_t frames;
    ChannelPlan plan;
    const SampleCoder* coder;
    QByteArray header;
    QString fileName;
    QString errorTitle;
    bool renameFailureIsLocked; // the whole-document WAV writer's message
};

bool coderMakesFileBytes(const SampleCoder& coder, int32_t fileBits)
{
    if (coder.scale != 1)
        return false;
    return fileBits == 16 ? coder.code == SampleCode::Le16 : coder.code == SampleCode::Offset8;
}

// Frames of a job whose bytes lie unchanged and in order in a source file read in
// place, each joined stretch once: the file's bytes are what the coder would make of them.
std::vector<SourceRun> fileRuns(const WriteJob& job)
{
    FileMemoClass& doc = *job.doc;
    const bool stereo = job.plan.channels == 2;
    // Past the shorter channel the writer adds silence the file does not hold.
    if (stereo && doc.LenL() != doc.LenR())
        return {};
    const std::vector<int32_t>& first = stereo || job.plan.readChn != 2 ? doc.BlocksL() : doc.BlocksR();
    std::vector<SourceRun> runs = SourceRunsOf(doc.Store(), first, stereo ? &doc.BlocksR() : nullptr, job.first,
                                               job.first + job.frames - 1);
    std::erase_if(runs, [&](const SourceRun& r) {
        return !coderMakesFileBytes(*job.coder, doc.Store().OrgFile(r.entry).Bits);
    });
    return runs;
}

// Source files read in place that no longer hold every frame the job writes.
std::vector<int32_t> cutShortSources(const WriteJob& job)
{
    FileMemoClass& doc = *job.doc;
    std::vector<const std::vector<int32_t>*> lists;
    if (job.plan.readChn != 2)
        lists.push_back(&doc.BlocksL());
    if (job.plan.readChn != 1 && doc.WavFmtChannel == 2)
        lists.push_back(&doc.BlocksR());
    return SourcesCutShortOf(doc.Store(), lists, job.first, job.first + job.frames - 1);
}

// True when nothing the job reads was cut short, or the user takes silence for it.
bool cutShortAccepted(const WriteJob& job, const std::vector<int32_t>& cut)
{
    if (cut.empty())
        return true;
    QString names;
    for (const int32_t e : cut)
        names += job.doc->Store().OrgFile(e).Name + QLatin1Char('\n');
    progress::Hide();
    return MsgBox(names
                      + QStringLiteral("has changed on disk since it was opened and no longer holds all the audio "
                                       "this save needs.\n\nSave anyway, with silence in place of the part that "
                                       "can no longer be read?"),
                  vbYesNo | vbExclamation | vbDefaultButton2, job.errorTitle)
        == vbYes;
}

// Writes header and samples to a new file and puts it in place of the target.
//
// Runs of frames that lie unchanged in a source file read in place, each at least a
// chunk long, are copied from it inside the kernel; shorter runs, and runs where
// that cannot be done, are read straight into the output chunk, and every other
// frame is read and encoded. Chunks are written in turn on the writer's own thread
// while the next is filled.
bool writeSamples(const WriteJob& job)
{
    FileSizeSignalIgnored signalIgnored;
    ReplaceFile file;
    auto fail = [&](const QString& reason) {
        file.Discard();
        progress::Hide(); // the message must not sit behind the progress window
        MsgBox(cannotWriteText(job.fileName, reason), vbOKOnly, job.errorTitle);
        return false;
    };

    // A source cut short is silence only where the user has agreed to it; a cut
    // while saving fails the save.
    const std::vector<int32_t> cut = cutShortSources(job);
    if (!cutShortAccepted(job, cut))
        return false;
    std::optional<CutSourcesReadAsSilence> agreed;
    if (!cut.empty())
        agreed.emplace(job.doc->Store());

    QString err = file.Create(job.fileName);
    if (!err.isEmpty())
        return fail(err);
    if (const int e = file.Write(job.header.constData(), job.header.size()))
        return fail(errnoText(e));

    try {
        WaveBlockMod& store = job.doc->Store();
        const int64_t frameBytes = int64_t(job.coder->bytesPerSample()) * job.plan.channels;
        // 2 x BlockSize bytes in each write.
        const int64_t chunk = std::min(std::max<int64_t>(1, 2 * int64_t(job.blockSize) / frameBytes), job.frames);
        // Samples are read a piece at a time into buffers that stay in the processor's cache.
        constexpr int64_t piece = 1 << 16;
        ChunkWriter writer(file, chunk * frameBytes);
        int64_t filled = 0; // frames in the writer's chunk being filled
        ChannelSource source(*job.doc, job.plan);
        std::vector<int16_t> first, second;
        int64_t offset = job.header.size(); // bytes handed to the file so far
        // After many edits runs come by the ten thousand, most far shorter than a chunk:
        // disk writes start, and progress moves, once a chunk rather than once a run.
        int64_t writebackFrom = offset;
        auto startWriteback = [&] {
            if (offset > writebackFrom)
                file.StartWriteback(writebackFrom, offset - writebackFrom);
            writebackFrom = offset;
        };
        int64_t progressAt = 0;
        auto showProgress = [&](int64_t done) {
            if (done < progressAt)
                return;
            progress::Set(float(done) / float(job.frames));
            progressAt = done + chunk;
        };

        auto written = [&] { return writer.Wait(); };
        auto submit = [&]() -> int {
            if (filled == 0)
                return 0;
            startWriteback();
            const int e = writer.Write(offset, filled * frameBytes);
            offset += filled * frameBytes;
            writebackFrom = offset;
            filled = 0;
            return e;
        };

        const std::vector<SourceRun> runs = fileRuns(job);
        bool copying = fastCopyEnabled;
        size_t r = 0;
        for (int64_t done = 0; done < job.frames;) {
            const SourceRun* run = r < runs.size() && runs[r].at <= done ? &runs[r] : nullptr;
            const int64_t end = run ? run->at + run->frames : r < runs.size() ? runs[r].at : job.frames;
            auto fileByte = [&] { return run->byte + (done - run->at) * frameBytes; };

            if (run && copying && CopiedInKernel(*run, frameBytes, chunk * frameBytes)) {
                // The helper's writes and the copies move the same file offset.
                int e = submit();
                if (!e)
                    e = written();
                if (e)
                    return fail(errnoText(e));
                const int fd = store.OrgFileReadFd(run->entry);
                while (done < end) {
                    showProgress(done);
                    const int64_t bytes = std::min(chunk, end - done) * frameBytes;
                    int64_t copied = 0;
                    const int ce = file.CopyFrom(fd, fileByte(), bytes, &copied);
                    offset += copied;
                    done += copied / frameBytes;
                    if (offset - writebackFrom >= chunk * frameBytes)
                        startWriteback();
                    if (ce == 0)
                        continue;
                    // Not here (another file system, an old kernel) or not now: the
                    // rest goes through user space, from the first byte not copied.
                    copying = false;
                    if (const int64_t part = copied % frameBytes) {
                        uint8_t tail[4];
                        store.OrgPread(run->entry, tail, frameBytes - part, fileByte() + part);
                        if (const int we = file.Write(tail, frameBytes - part))
                            return fail(errnoText(we));
                        offset += frameBytes - part;
                        ++done;
                    }
                    break;
                }
            }

            while (done < end) {
                showProgress(done);
                const int64_t m = std::min(chunk - filled, end - done);
                uint8_t* dst = writer.Filling() + filled * frameBytes;
                if (run) {
                    // The file's bytes are the output's: straight into the chunk.
                    store.OrgPread(run->entry, dst, m * frameBytes, fileByte());
                } else {
                    if (first.empty()) {
                        first.resize(size_t(std::min(piece, job.frames)));
                        second.resize(job.plan.channels == 2 ? first.size() : 0);
                    }
                    for (int64_t at = 0; at < m;) {
                        const int64_t p = std::min(piece, m - at);
                        source.read(int32_t(job.first + done + at), int32_t(p), first.data(), second.data());
                        job.coder->encode(first.data(), job.plan.channels == 2 ? second.data() : nullptr, size_t(p),
                                          dst + at * frameBytes);
                        at += p;
                    }
                }
                filled += m;
                done += m;
                if (filled == chunk) {
                    if (const int e = submit())
                        return fail(errnoText(e));
                }
            }
            if (run)
                ++r;
        }
        startWriteback();
        if (const int e = submit())
            return fail(errnoText(e));
        if (const int e = written())
            return fail(errnoText(e));
    } catch (const std::bad_alloc&) {
        return fail(QStringLiteral("Not enough memory"));
    } catch (const std::exception& e) {
        return fail(QString::fromStdString(e.what()));
    }

    err = file.Finish();
    if (!err.isEmpty())
        return fail(err);

    // Blocks read in place from the target load before it is replaced; every copy
    // from it is done by now.
    try {
        job.store->OrgFileReleaseByName(job.fileName);
        if (&job.doc->Store() != job.store)
            job.doc->Store().OrgFileReleaseByName(job.fileName);
    } catch (const std::exception& e) {
        return fail(QString::fromStdString(e.what()));
    }

    const int renameErr = file.Replace();
    if (renameErr == 0) {
        // The target may have been another name of a source still read in place.
        job.store->OrgFilesRenamedOver(file.Replaced());
        if (&job.doc->Store() != job.store)
            job.doc->Store().OrgFilesRenamedOver(file.Replaced());
        return true;
    }
    progress::Hide(); // the message must not sit behind the progress window
    if (job.renameFailureIsLocked)
        MsgBox(lockedText(job.fileName), vbOKOnly, QStringLiteral("Failed to write wave file"));
    else
        MsgBox(QStringLiteral("Could not replace ") + job.fileName + QLatin1Char('\n') + errnoText(renameErr),
               vbOKOnly, job.errorTitle);
    return false;
}

// The checks every range writer makes first; false after its message.
bool rangeChecks(const FileMemoClass& doc, int32_t from, int32_t to, const QString& fileName)
{
    if (doc.WavWaveINos <= 0) {
        MsgBox(QStringLiteral("Zero size wave found"), vbOKOnly, QStringLiteral("Writing wave error"));
        return false;
    }
    if (!(from > 0 && to <= doc.WavWaveINos && to >= from)) {
        MsgBox(QStringLiteral("Invalid selection to save selected"));
        return false;
    }
    if (fileName.isEmpty()) {
        MsgBox(QStringLiteral("No file name given to write"));
        return false;
    }
    return true;
}

bool bitsKnown(const FileMemoClass& doc)
{
    if (doc.WavFmtBits == 8 || doc.WavFmtBits == 16)
        return true;
    MsgBox(QStringLiteral("Format not Known to write wave file"));
    return false;
}

// An encoding fit for the document, or 0 when the user must choose.
int32_t rememberedAuEncoding(int32_t bits)
{
    const int32_t e = AuEncodingChoice;
    if (e == 1 || e == 3)
        return e;
    // 16-bit samples do not fit 8-bit linear.
    if (e == 2 && bits != 16)
        return e;
    return 0;
}

int32_t askAuEncoding(bool wholeDocument)
{
    const QString text = QStringLiteral("Do you wish compress the 16-bit data to 8-bit uLaw?\n")
        + (wholeDocument ? QStringLiteral("Click 'Yes' - save space & lose quality\n")
                         : QStringLiteral("Click 'Yes' - save space lose quality\n"))
        + QStringLiteral("Click 'No' - retain quality");
    const int answer = MsgBox(text, vbYesNo | vbDefaultButton2,
                              QStringLiteral("Choose .au file compress option"));
    return answer == vbYes ? 1 : 3;
}

int32_t chooseAuEncoding(int32_t bits, bool wholeDocument)
{
    if (const int32_t e = rememberedAuEncoding(bits))
        return e;
    return bits == 16 ? askAuEncoding(wholeDocument) : 2;
}

WriteJob pcmJob(OpenSaveClass& os, FileMemoClass& doc, int32_t first, int64_t frames, ChannelPlan plan,
                const SampleCoder& coder, const QString& fileName)
{
    return {&doc, &os.Store(), os.BlockSize, first, frames, plan, &coder, QByteArray(), fileName,
            WaveWriteErrorTitle, false};
}

SampleCoder pcmCoder(int32_t bits)
{
    SampleCoder c;
    c.code = bits == 16 ? SampleCode::Le16 : SampleCode::Offset8;
    return c;
}

// Header and samples of a WAV file; false after a message when it cannot be written.
bool writeWav(OpenSaveClass& os, FileMemoClass& doc, int32_t first, int64_t frames, ChannelPlan plan,
              const QString& fileName, bool wholeDocument)
{
    const int64_t dataBytes = frames * plan.channels * (doc.WavFmtBits / 8);
    if (dataBytes > MaxWavDataBytes) {
        MsgBox(tooLongText(".wav", dataBytes, MaxWavDataBytes), vbOKOnly, WaveWriteErrorTitle);
        return false;
    }
    const SampleCoder coder = pcmCoder(doc.WavFmtBits);
    WriteJob job = pcmJob(os, doc, first, frames, plan, coder, fileName);
    job.header = wavHeader(plan.channels, doc.WavFmtBits, doc.WavFmtFreq, dataBytes);
    job.renameFailureIsLocked = wholeDocument;
    return writeSamples(job);
}

} // namespace

void SetFastCopyEnabled(bool on) { fastCopyEnabled = on; }

bool OpenSaveClass::FileWriteWave(FileMemoClass& filMemOb, const QString& fileName1)
{
    progress::Scope shown(ProgressColorWrite);
    const int32_t n = filMemOb.WavWaveINos;
    if (fileName1.isEmpty()) {
        MsgBox(QStringLiteral("No file name given to write"));
        return false;
    }
    if (n <= 0) {
        MsgBox(QStringLiteral("Zero size wave found"), vbOKOnly, QStringLiteral("Writing wave error"));
        return false;
    }
    if ((filMemOb.WavFmtChannel != 1 && filMemOb.WavFmtChannel != 2)
        || (filMemOb.WavFmtBits != 8 && filMemOb.WavFmtBits != 16)) {
        MsgBox(QStringLiteral("Format not Known to write wave file"));
        return false;
    }
    const ChannelPlan plan = channelPlan(0, filMemOb.WavFmtChannel);
    if (!writeWav(*this, filMemOb, 1, n, plan, fileName1, true))
        return false;
    AuEncodingChoice = 0;
    return true;
}

bool OpenSaveClass::FileWriteWavePart(FileMemoClass& filMemOb, int32_t savFromPos, int32_t savToPos, int32_t workChn,
                                      const QString& fileName1)
{
    progress::Scope shown(ProgressColorWrite);
    if (!rangeChecks(filMemOb, savFromPos, savToPos, fileName1) || !bitsKnown(filMemOb))
        return false;
    const int64_t n = int64_t(savToPos) - savFromPos + 1;
    return writeWav(*this, filMemOb, savFromPos, n, channelPlan(workChn, filMemOb.WavFmtChannel), fileName1, false);
}

bool OpenSaveClass::FileWriteAuSnd(FileMemoClass& filMemOb, const QString& fileName1)
{
    AuEncodingChoice = chooseAuEncoding(filMemOb.WavFmtBits, true);
    return FileWriteAuSndPart(filMemOb, 1, filMemOb.WavWaveINos, 0, fileName1);
}

bool OpenSaveClass::FileWriteAuSndPart(FileMemoClass& filMemOb, int32_t savFromPos, int32_t savToPos, int32_t workChn,
                                       const QString& fileName1)
{
    progress::Scope shown(ProgressColorWrite);
    if (!rangeChecks(filMemOb, savFromPos, savToPos, fileName1) || !bitsKnown(filMemOb))
        return false;
    const int32_t encoding = chooseAuEncoding(filMemOb.WavFmtBits, false);

    SampleCoder coder;
    coder.code = encoding == 1 ? SampleCode::MuLaw : encoding == 2 ? SampleCode::Offset8 : SampleCode::Be16;
    // 8-bit values would come out 48 dB too quiet in a 16-bit scale.
    coder.scale = encoding != 2 && filMemOb.WavFmtBits == 8 ? 256 : 1;

    const ChannelPlan plan = channelPlan(workChn, filMemOb.WavFmtChannel);
    const int64_t n = int64_t(savToPos) - savFromPos + 1;
    const int64_t dataBytes = n * plan.channels * coder.bytesPerSample();
    if (dataBytes > MaxAuDataBytes) {
        MsgBox(tooLongText(".au", dataBytes, MaxAuDataBytes), vbOKOnly, AuWriteErrorTitle);
        return false;
    }
    if (coder.code == SampleCode::MuLaw)
        coder.buildMuLawTables();

    WriteJob job = pcmJob(*this, filMemOb, savFromPos, n, plan, coder, fileName1);
    job.header = auHeader(encoding, filMemOb.WavFmtFreq, plan.channels, dataBytes);
    job.errorTitle = AuWriteErrorTitle;
    return writeSamples(job);
}

bool OpenSaveClass::FileWriteRaw(FileMemoClass& filMemOb, const QString& fileName1)
{
    return FileWriteRawPart(filMemOb, 1, filMemOb.WavWaveINos, 0, fileName1);
}

bool OpenSaveClass::FileWriteRawPart(FileMemoClass& filMemOb, int32_t savFromPos, int32_t savToPos, int32_t workChn,
                                     const QString& fileName1)
{
    progress::Scope shown(ProgressColorWrite);
    // Without a header the bit depth is the only layout the file has: never guess it.
    if (!rangeChecks(filMemOb, savFromPos, savToPos, fileName1) || !bitsKnown(filMemOb))
        return false;
    const int64_t n = int64_t(savToPos) - savFromPos + 1;
    const SampleCoder coder = pcmCoder(filMemOb.WavFmtBits);
    return writeSamples(
        pcmJob(*this, filMemOb, savFromPos, n, channelPlan(workChn, filMemOb.WavFmtChannel), coder, fileName1));
}
