#include "storage/BlockListDesc.h"

#include "platform/Dialogs.h"
#include "platform/SafeOpen.h"
#include "storage/BlockListWriter.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace {

constexpr int32_t CodeTmp = 3;
constexpr int32_t CodeOrg = 4;
constexpr int32_t CodeSilence = 5;
// Len, type code, WavPos, FilePos, channels, bits.
constexpr int64_t FieldWords = 6;
// The shortest block: the empty name (2 words) and its fields.
constexpr int64_t MinBlockWords = 2 + FieldWords;

// Index of the last word of packed text of len bytes.
constexpr int64_t PackedLastIndex(int64_t len)
{
    if (len == 0)
        return 1;
    const int64_t q = len / 4;
    switch (len % 4) {
    case 0:
    case 1:
        return q + 2;
    case 2: // q + 2.5: ties go to the even neighbour
        return (q % 2 == 0) ? q + 2 : q + 3;
    default:
        return q + 3;
    }
}

std::vector<int32_t> PackBytes(const QByteArray& bytes)
{
    const int64_t len = bytes.size();
    const int64_t last = PackedLastIndex(len);
    std::vector<int32_t> out(size_t(last + 1), 0);
    out[0] = int32_t(last);
    out[1] = int32_t(len);
    for (int64_t i = 0; i < len; ++i) {
        uint32_t& w = reinterpret_cast<uint32_t&>(out[size_t(2 + i / 4)]);
        w |= uint32_t(uint8_t(bytes[qsizetype(i)])) << (8 * (i % 4));
    }
    return out;
}

// len bytes from words[0] on; the caller makes sure they are there.
QByteArray UnpackBytes(const int32_t* words, int64_t len)
{
    QByteArray bytes(qsizetype(len), '\0');
    for (int64_t i = 0; i < len; ++i)
        bytes[qsizetype(i)] = char(uint8_t(uint32_t(words[i / 4]) >> (8 * (i % 4))));
    return bytes;
}

QString CanonicalOrSelf(const QString& path)
{
    const QString c = QFileInfo(path).canonicalFilePath();
    return c.isEmpty() ? path : c;
}

// One described block.
struct DescBlock {
    QByteArray nameBytes; // as the file system names the file
    int32_t len = 0;
    int32_t code = 0;
    int32_t wavPos = 0;
    int32_t filePos = 0;
    int32_t channels = 0;
    int32_t bits = 0;

    QString name() const { return QFile::decodeName(nameBytes); }
    // Channels and bits of the values the block reads: a temporary file holds 16-bit mono.
    int32_t fileChannels() const { return code == CodeOrg ? channels : 1; }
    int32_t fileBits() const { return code == CodeOrg ? bits : 16; }
    // Bytes from FilePos to the end of the block's last value.
    int64_t extent() const { return (int64_t(len - 1) * fileChannels() + 1) * (fileBits() / 8); }
    int openFlags() const { return code == CodeTmp ? O_NOFOLLOW : 0; }
};

// The longest block: the longest name and its fields.
constexpr int64_t MaxBlockWords = PackedLastIndex(BlockListNameMaxBytes) + 1 + FieldWords;

// The words of a descriptor held in memory.
class VectorWords : public DescWords {
public:
    explicit VectorWords(const std::vector<int32_t>& words) : words_(words) {}
    int64_t Size() const override { return int64_t(words_.size()); }
    void Rewind() override { next_ = 0; }
    bool Read(int32_t* out, int64_t n, QString& why) override
    {
        if (n > Size() - next_) {
            why = QStringLiteral("the descriptor ends early");
            return false;
        }
        std::copy_n(words_.data() + next_, n, out);
        next_ += n;
        return true;
    }

private:
    const std::vector<int32_t>& words_;
    int64_t next_ = 0;
};

// Walks the descriptor block by block from its first word, checking each, and
// hands every valid block to each(block, 1-based index, why), which may stop the
// walk by returning false with its reason. False with the reason when the walk
// stops. Only one block's words are held: a descriptor of millions of blocks costs
// no more than one of them, so a caller walks once to check and again to act.
template <typename Each>
bool Walk(DescWords& d, QString& why, Each&& each)
{
    d.Rewind();
    const int64_t size = d.Size();
    if (size == 0) {
        why = QStringLiteral("the descriptor has no words");
        return false;
    }
    int32_t head[2] = {0, 0};
    if (!d.Read(head, std::min<int64_t>(size, 2), why))
        return false;
    if (int64_t(head[0]) != size - 1) {
        why = QStringLiteral("word 0 is %1 but the last word is %2").arg(head[0]).arg(size - 1);
        return false;
    }
    if (size == 1)
        return true;
    const int64_t n = head[1];
    if (n < 0 || n > (size - 2) / MinBlockWords) {
        why = QStringLiteral("%1 blocks cannot be described in %2 words").arg(n).arg(size);
        return false;
    }
    if (size - 2 > n * MaxBlockWords) {
        why = n == 0 ? QStringLiteral("%1 words follow the last block").arg(size - 2)
                     : QStringLiteral("%1 blocks cannot take up %2 words").arg(n).arg(size);
        return false;
    }
    std::vector<int32_t> words; // the block's name and fields
    int64_t pos = 2;
    for (int64_t i = 1; i <= n; ++i) {
        const auto bad = [&](const QString& what) {
            why = QStringLiteral("block %1: %2").arg(i).arg(what);
            return false;
        };
        if (pos + 2 > size)
            return bad(QStringLiteral("the descriptor ends before its name"));
        int32_t el[2];
        if (!d.Read(el, 2, why))
            return bad(why);
        const int64_t e = el[0];
        const int64_t l = el[1];
        if (l < 0)
            return bad(QStringLiteral("name length %1 is negative").arg(l));
        if (l > BlockListNameMaxBytes)
            return bad(QStringLiteral("a name of %1 bytes is longer than any path").arg(l));
        if (e != PackedLastIndex(l))
            return bad(QStringLiteral("name of %1 bytes cannot end at word %2").arg(l).arg(e));
        if (pos + e + 1 + FieldWords > size)
            return bad(QStringLiteral("the descriptor ends inside the block"));
        words.resize(size_t(e - 1 + FieldWords));
        if (!d.Read(words.data(), int64_t(words.size()), why))
            return bad(why);
        DescBlock b;
        b.nameBytes = UnpackBytes(words.data(), l);
        const int32_t* f = words.data() + (e - 1);
        b.len = f[0];
        b.code = f[1];
        b.wavPos = f[2];
        b.filePos = f[3];
        b.channels = f[4];
        b.bits = f[5];
        pos += e + 1 + FieldWords;

        if (b.nameBytes.contains('\0'))
            return bad(QStringLiteral("the name holds a NUL byte"));
        if (b.len < 1)
            return bad(QStringLiteral("length %1 is not positive").arg(b.len));
        // Positions inside the list must stay 32-bit.
        if (b.wavPos < 0 || int64_t(b.wavPos) + b.len - 1 > std::numeric_limits<int32_t>::max())
            return bad(QStringLiteral("list position %1 is out of range").arg(b.wavPos));
        if (b.code != CodeTmp && b.code != CodeOrg && b.code != CodeSilence)
            return bad(QStringLiteral("type code %1 is unknown").arg(b.code));
        if (b.code != CodeSilence) {
            if (b.filePos < 1)
                return bad(QStringLiteral("file position %1 is not positive").arg(b.filePos));
            if (!b.nameBytes.startsWith('/'))
                return bad(QStringLiteral("file name \"%1\" is not an absolute path").arg(b.name()));
        }
        // A block file holds two bytes a sample from its first byte.
        if (b.code == CodeTmp && (int64_t(b.filePos) - 1) % 2 != 0)
            return bad(QStringLiteral("temporary file position %1 is not a sample's").arg(b.filePos));
        if (b.code == CodeOrg) {
            if (b.channels != 1 && b.channels != 2)
                return bad(QStringLiteral("%1 channels are not supported").arg(b.channels));
            if (b.bits != 8 && b.bits != 16)
                return bad(QStringLiteral("%1 bits are not supported").arg(b.bits));
        }
        if (!each(b, i, why))
            return false;
    }
    if (pos != size) {
        why = QStringLiteral("%1 words follow the last block").arg(size - pos);
        return false;
    }
    return true;
}

QString TooShort(const QByteArray& path, int64_t size, const DescBlock& b)
{
    return QStringLiteral("\"%1\" holds %2 bytes, too few for %3 samples from byte %4")
        .arg(QFile::decodeName(path), QString::number(size), QString::number(b.len), QString::number(b.filePos));
}

// Frames read and converted at a time: a copy holds no more of a block than this.
constexpr int64_t PieceFrames = int64_t(1) << 16;

// Reads samples of files this store does not know, a piece at a time, with one
// descriptor kept open across blocks of the same file.
class ForeignReader {
public:
    ~ForeignReader() { close(); }

    // The size of the block's file, opened as the copy opens it; false with the reason.
    bool size(const DescBlock& b, int64_t& size, QString& why)
    {
        if (!open(b, why))
            return false;
        size = size_;
        return true;
    }

    // Appends the block's samples to writer. Temporary file: signed 16-bit
    // little-endian values, one channel. Source file: unsigned 8-bit (minus 128) or
    // 16-bit values, frames interleaved.
    bool append(const DescBlock& b, BlockListWriter& writer, QString& why)
    {
        if (!open(b, why))
            return false;
        if (b.filePos - 1 + b.extent() > size_) {
            why = TooShort(path_, size_, b);
            return false;
        }
        const int64_t bytesPerValue = b.fileBits() / 8;
        const int64_t frameBytes = b.fileChannels() * bytesPerValue;
        for (int64_t done = 0; done < b.len;) {
            const int64_t m = std::min<int64_t>(PieceFrames, b.len - done);
            const int64_t bytes = ((m - 1) * b.fileChannels() + 1) * bytesPerValue;
            raw_.resize(size_t(bytes));
            if (!readAt(b.filePos - 1 + done * frameBytes, bytes, why))
                return false;
            samples_.resize(size_t(m));
            for (int64_t k = 0; k < m; ++k) {
                const uint8_t* v = raw_.data() + k * frameBytes;
                samples_[size_t(k)] = bytesPerValue == 1 ? int16_t(int(v[0]) - 128) : int16_t(uint16_t(v[0] | (v[1] << 8)));
            }
            writer.Append(samples_.data(), int32_t(m));
            done += m;
        }
        return true;
    }

private:
    bool readAt(int64_t offset, int64_t bytes, QString& why)
    {
        for (int64_t done = 0; done < bytes;) {
            const ssize_t r = ::pread(fd_, raw_.data() + done, size_t(bytes - done), off_t(offset + done));
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0) {
                why = QStringLiteral("\"%1\" could not be read: %2")
                          .arg(QFile::decodeName(path_), r < 0 ? QString::fromLocal8Bit(std::strerror(errno))
                                                               : QStringLiteral("it is shorter than expected"));
                return false;
            }
            done += r;
        }
        return true;
    }

    bool open(const DescBlock& b, QString& why)
    {
        const QByteArray& path = b.nameBytes;
        if (fd_ >= 0 && path == path_ && b.openFlags() == flags_)
            return true;
        close();
        QString no;
        const int fd = sys::OpenOrdinaryFileForReading(path, b.openFlags(), sys::NoSizeLimit, &no, &size_);
        if (fd < 0) {
            why = QStringLiteral("\"%1\" could not be opened: %2").arg(QFile::decodeName(path), no);
            return false;
        }
        fd_ = fd;
        path_ = path;
        flags_ = b.openFlags();
        return true;
    }
    void close()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

    int fd_ = -1;
    int flags_ = 0;
    int64_t size_ = 0;
    QByteArray path_;
    std::vector<uint8_t> raw_;
    std::vector<int16_t> samples_;
};

// Matches descriptor names against the store's entries as canonical paths.
class EntryFinder {
public:
    explicit EntryFinder(WaveBlockMod& store) : store_(store) {}

    // Many blocks name the same few files: each is made canonical once. A
    // descriptor naming many files is not remembered whole.
    QString canonical(const QString& name)
    {
        if (names_.size() >= 256)
            names_.clear();
        auto it = names_.constFind(name);
        if (it == names_.constEnd())
            it = names_.insert(name, CanonicalOrSelf(name));
        return it.value();
    }

    // The first temporary-file entry in use for the file, else (when takeFree)
    // the first free entry that still names it.
    int32_t tmp(const QString& canon, bool takeFree)
    {
        for (const bool inUse : {true, false}) {
            if (!inUse && !takeFree)
                break;
            for (int32_t e = 1; e <= store_.TmpFileCount(); ++e) {
                const TmpFileRecord& r = store_.TmpFile(e);
                if ((r.RefCount != 0) == inUse && !r.Name.isEmpty() && tmpKey(e) == canon)
                    return e;
            }
        }
        return 0;
    }

    int32_t org(const QString& name, const QString& canon, int32_t channels, int32_t bits) const
    {
        for (int32_t e = 1; e <= store_.OrgFileCount(); ++e) {
            const OrgFileRecord& r = store_.OrgFile(e);
            if (r.RefCount != 0 && r.Channels == channels && r.Bits == bits && (r.Name == canon || r.Name == name)
                && store_.OrgFileMatchesExpected(e, name))
                return e;
        }
        return 0;
    }

private:
    // Canonicalising touches the file system: once per entry name.
    const QString& tmpKey(int32_t e)
    {
        if (size_t(e) >= keys_.size())
            keys_.resize(size_t(e) + 1);
        auto& k = keys_[size_t(e)];
        const QString& name = store_.TmpFile(e).Name;
        if (!k.valid || k.name != name)
            k = {name, CanonicalOrSelf(name), true};
        return k.canon;
    }

    struct Key {
        QString name;
        QString canon;
        bool valid = false;
    };
    WaveBlockMod& store_;
    std::vector<Key> keys_;
    QHash<QString, QString> names_;
};

} // namespace

std::vector<int32_t> StringToLongArray(const QString& text)
{
    return PackBytes(QFile::encodeName(text));
}

QString LongArrayToString(const std::vector<int32_t>& packed)
{
    if (packed.size() < 2 || packed[1] <= 0)
        return QString();
    const int64_t room = (int64_t(packed.size()) - 2) * 4;
    return QFile::decodeName(UnpackBytes(packed.data() + 2, std::min<int64_t>(packed[1], room)));
}

std::vector<int32_t> BlockListEncode(WaveBlockMod& store, const std::vector<int32_t>& blocks)
{
    std::vector<int32_t> d{0, int32_t(blocks.size())};
    int32_t channels = 0;
    int32_t bits = 0;
    for (const int32_t b : blocks) {
        const int32_t kind = (b >= 1 && b <= store.BlockCount()) ? store.Block(b).Type : int32_t(BlkFree);
        QString name;
        int32_t code = 0;
        switch (kind) {
        case BlkMemFile:
        case BlkTmp:
            name = store.TmpFile(store.Block(b).FileNo).Name;
            code = CodeTmp;
            break;
        case BlkOrg: {
            const OrgFileRecord& org = store.OrgFile(store.Block(b).FileNo);
            name = org.Name;
            channels = org.Channels;
            bits = org.Bits;
            code = CodeOrg;
            break;
        }
        case BlkSilence:
            name = QStringLiteral(" ");
            code = CodeSilence;
            break;
        default:
            MsgBox(QStringLiteral("Error - Block should be written to file before converting"));
            return {};
        }
        const BlockRecord& r = store.Block(b);
        if (r.FilePos > std::numeric_limits<int32_t>::max()) {
            MsgBox(QStringLiteral("Error - Block lies beyond the first 2 GB of its file and can not be converted"));
            return {};
        }
        const std::vector<int32_t> packed = StringToLongArray(name);
        d.insert(d.end(), packed.begin(), packed.end());
        d.insert(d.end(), {r.Len, code, r.WavPos, int32_t(r.FilePos), channels, bits});
    }
    d[0] = int32_t(d.size() - 1);
    return d;
}

std::optional<int64_t> BlockListCopyCheck(const std::vector<int32_t>& desc, QString* error)
{
    VectorWords words(desc);
    return BlockListCopyCheck(words, error);
}

std::optional<int64_t> BlockListCopyCheck(DescWords& desc, QString* error)
{
    QString why;
    int64_t total = 0;
    int64_t misplaced = 0; // the first block that does not start where the one before ends
    int32_t wanted = 0;
    const bool formed = Walk(desc, why, [&](const DescBlock& b, int64_t i, QString&) {
        if (misplaced == 0 && b.wavPos != total + 1) {
            misplaced = i;
            wanted = int32_t(std::min<int64_t>(total + 1, std::numeric_limits<int32_t>::max()));
        }
        total += b.len;
        return true;
    });
    const auto refuse = [&](const QString& reason) -> std::optional<int64_t> {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    if (!formed)
        return refuse(QStringLiteral("Bad block list descriptor: ") + why);
    if (total > std::numeric_limits<int32_t>::max())
        return refuse(QStringLiteral("Bad block list descriptor: its blocks hold %1 samples, more than %2")
                          .arg(total)
                          .arg(std::numeric_limits<int32_t>::max()));
    if (misplaced != 0)
        return refuse(QStringLiteral("Bad block list descriptor: block %1 should start at list position %2")
                          .arg(misplaced)
                          .arg(wanted));
    // Every block inside its file before a sample is read.
    ForeignReader files;
    const bool inside = Walk(desc, why, [&](const DescBlock& b, int64_t i, QString& w) {
        if (b.code == CodeSilence)
            return true;
        int64_t size = 0;
        if (!files.size(b, size, w)) {
            w = QStringLiteral("Block %1: %2").arg(i).arg(w);
            return false;
        }
        if (b.filePos - 1 + b.extent() > size) {
            w = QStringLiteral("Block %1: %2").arg(i).arg(TooShort(b.nameBytes, size, b));
            return false;
        }
        return true;
    });
    if (!inside)
        return refuse(why);
    return total;
}

namespace {

// The copy: samples of foreign files stream through a writer into blocks of this
// store's standard size; blocks of this store's own files share their entries.
std::optional<std::vector<int32_t>> DecodeCopy(WaveBlockMod& store, DescWords& desc, QString* error)
{
    const std::optional<int64_t> total = BlockListCopyCheck(desc, error);
    if (!total)
        return std::nullopt;
    QString why;
    try {
        BlockListWriter writer(store);
        EntryFinder finder(store);
        ForeignReader reader;
        // Silence waiting to be appended: a long run is one silence block, a short
        // one zeros among the samples, so runs of short blocks make no block each.
        int64_t silence = 0;
        const std::vector<int16_t> zeros(size_t(std::min<int64_t>(PieceFrames, std::max(store.BlockSize(), 1))), 0);
        const auto flushSilence = [&] {
            if (silence >= std::max(store.BlockSize(), 1)) {
                writer.AppendBlock(store.BlockCreate(int32_t(silence), BlkSilence));
                silence = 0;
            }
            for (; silence > 0;) {
                const int32_t n = int32_t(std::min<int64_t>(silence, int64_t(zeros.size())));
                writer.Append(zeros.data(), n);
                silence -= n;
            }
        };
        int64_t copied = 0;
        const bool done = Walk(desc, why, [&](const DescBlock& d, int64_t i, QString& w) {
            // Read again, the words must still be those checked.
            if (d.wavPos != copied + 1 || d.len > *total - copied) {
                w = QStringLiteral("the descriptor changed while it was read");
                return false;
            }
            copied += d.len;
            if (d.code == CodeSilence) {
                silence += d.len;
                return true;
            }
            flushSilence();
            const QString name = d.name();
            const int32_t entry = d.code == CodeTmp ? finder.tmp(finder.canonical(name), false)
                                                    : finder.org(name, finder.canonical(name), d.channels, d.bits);
            if (entry == 0) {
                if (reader.append(d, writer, w))
                    return true;
                w = QStringLiteral("Block %1: %2").arg(i).arg(w);
                return false;
            }
            const int32_t b = store.BlockCreate(d.len, BlkSilence);
            writer.AppendBlock(b);
            store.BlockPlaceInFile(b, d.code == CodeTmp ? BlkTmp : BlkOrg, entry, d.filePos);
            return true;
        });
        if (done) {
            flushSilence();
            return writer.FinishBlocks();
        }
    } catch (const StorageError& e) {
        why = QString::fromLocal8Bit(e.what());
    }
    if (error)
        *error = why;
    return std::nullopt;
}

} // namespace

std::optional<std::vector<int32_t>> BlockListDecode(WaveBlockMod& store, const std::vector<int32_t>& desc,
                                                    bool takeCopy, QString* error)
{
    VectorWords words(desc);
    return BlockListDecode(store, words, takeCopy, error);
}

std::optional<std::vector<int32_t>> BlockListDecode(WaveBlockMod& store, DescWords& desc, bool takeCopy,
                                                    QString* error)
{
    if (takeCopy)
        return DecodeCopy(store, desc, error);
    QString why;
    int64_t blocks = 0;
    if (!Walk(desc, why, [&blocks](const DescBlock&, int64_t, QString&) {
            ++blocks;
            return true;
        })) {
        if (error)
            *error = QStringLiteral("Bad block list descriptor: ") + why;
        return std::nullopt;
    }

    std::vector<int32_t> made;
    made.reserve(size_t(blocks));
    EntryFinder finder(store);
    try {
        const bool done = Walk(desc, why, [&](const DescBlock& d, int64_t i, QString& w) {
            int32_t kind = BlkSilence;
            int32_t entry = 0;
            if (d.code == CodeTmp) {
                const QString canon = finder.canonical(d.name());
                // A free entry still naming the file is taken back, so that naming a
                // new entry cannot delete it first.
                entry = finder.tmp(canon, true);
                if (entry == 0)
                    entry = store.TmpFileRefer(canon);
                kind = BlkTmp;
            } else if (d.code == CodeOrg) {
                const QString name = d.name();
                entry = finder.org(name, finder.canonical(name), d.channels, d.bits);
                if (entry == 0) {
                    entry = store.OrgFileRegister(name, d.channels, d.bits, false, &w);
                    if (entry == 0) {
                        w = QStringLiteral("Block %1: \"%2\" could not be opened: %3").arg(i).arg(name, w);
                        return false;
                    }
                }
                kind = BlkOrg;
            }
            const int32_t b = store.BlockCreate(d.len, BlkSilence);
            made.push_back(b);
            if (kind != BlkSilence)
                store.BlockPlaceInFile(b, kind, entry, d.filePos);
            store.BlockMutable(b).WavPos = d.wavPos;
            return true;
        });
        if (done)
            return made;
    } catch (const SourceChangedError&) {
        for (const int32_t b : made)
            store.BlockRelease(b);
        throw;
    } catch (const StorageError& e) {
        why = QString::fromLocal8Bit(e.what());
    }
    for (const int32_t b : made)
        store.BlockRelease(b);
    if (error)
        *error = why;
    return std::nullopt;
}
