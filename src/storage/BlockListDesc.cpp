#include "storage/BlockListDesc.h"

#include "platform/Dialogs.h"
#include "platform/SafeOpen.h"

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
int64_t PackedLastIndex(int64_t len)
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

struct DescBlock {
    QByteArray nameBytes;
    QString name;
    int32_t len = 0;
    int32_t code = 0;
    int32_t wavPos = 0;
    int32_t filePos = 0;
    int32_t channels = 0;
    int32_t bits = 0;
};

// Checks the whole descriptor; on success fills out with every block.
bool Parse(const std::vector<int32_t>& d, std::vector<DescBlock>& out, QString& why)
{
    const int64_t size = int64_t(d.size());
    if (size == 0) {
        why = QStringLiteral("the descriptor has no words");
        return false;
    }
    if (int64_t(d[0]) != size - 1) {
        why = QStringLiteral("word 0 is %1 but the last word is %2").arg(d[0]).arg(size - 1);
        return false;
    }
    if (size == 1)
        return true;
    const int64_t n = d[1];
    if (n < 0 || n > (size - 2) / MinBlockWords) {
        why = QStringLiteral("%1 blocks cannot be described in %2 words").arg(n).arg(size);
        return false;
    }
    out.reserve(size_t(n));
    int64_t pos = 2;
    for (int64_t i = 1; i <= n; ++i) {
        const auto bad = [&](const QString& what) {
            why = QStringLiteral("block %1: %2").arg(i).arg(what);
            return false;
        };
        if (pos + 2 > size)
            return bad(QStringLiteral("the descriptor ends before its name"));
        const int64_t e = d[size_t(pos)];
        const int64_t l = d[size_t(pos + 1)];
        if (l < 0)
            return bad(QStringLiteral("name length %1 is negative").arg(l));
        if (e != PackedLastIndex(l))
            return bad(QStringLiteral("name of %1 bytes cannot end at word %2").arg(l).arg(e));
        if (pos + e + 1 + FieldWords > size)
            return bad(QStringLiteral("the descriptor ends inside the block"));
        DescBlock b;
        b.nameBytes = UnpackBytes(&d[size_t(pos + 2)], l);
        if (b.nameBytes.contains('\0'))
            return bad(QStringLiteral("the name holds a NUL byte"));
        b.name = QFile::decodeName(b.nameBytes);
        const int32_t* f = &d[size_t(pos + e + 1)];
        b.len = f[0];
        b.code = f[1];
        b.wavPos = f[2];
        b.filePos = f[3];
        b.channels = f[4];
        b.bits = f[5];
        pos += e + 1 + FieldWords;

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
                return bad(QStringLiteral("file name \"%1\" is not an absolute path").arg(b.name));
        }
        if (b.code == CodeOrg) {
            if (b.channels != 1 && b.channels != 2)
                return bad(QStringLiteral("%1 channels are not supported").arg(b.channels));
            if (b.bits != 8 && b.bits != 16)
                return bad(QStringLiteral("%1 bits are not supported").arg(b.bits));
        }
        out.push_back(std::move(b));
    }
    if (pos != size) {
        why = QStringLiteral("%1 words follow the last block").arg(size - pos);
        return false;
    }
    return true;
}

// Reads samples of a file this store does not know, with one descriptor kept
// open across blocks of the same file.
class ForeignReader {
public:
    ~ForeignReader() { close(); }

    // Temporary file: signed 16-bit little-endian values, one channel.
    // Source file: unsigned 8-bit (minus 128) or 16-bit values, frames interleaved.
    // openFlags: O_NOFOLLOW for a name that must not be a link.
    bool read(const QByteArray& path, int openFlags, int64_t filePos, int32_t len, int32_t channels, int32_t bits,
              std::vector<int16_t>& out, QString& why)
    {
        if (!open(path, openFlags, why))
            return false;
        const int64_t bytesPerValue = bits / 8;
        const int64_t values = int64_t(len - 1) * channels + 1;
        const int64_t bytes = values * bytesPerValue;
        if (filePos - 1 + bytes > size_) {
            why = QStringLiteral("\"%1\" holds %2 bytes, too few for %3 samples from byte %4")
                      .arg(QFile::decodeName(path), QString::number(size_), QString::number(len),
                           QString::number(filePos));
            return false;
        }
        std::vector<uint8_t> raw(static_cast<size_t>(bytes));
        int64_t done = 0;
        while (done < bytes) {
            const ssize_t r = ::pread(fd_, raw.data() + done, size_t(bytes - done), off_t(filePos - 1 + done));
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0) {
                why = QStringLiteral("\"%1\" could not be read: %2")
                          .arg(QFile::decodeName(path), r < 0 ? QString::fromLocal8Bit(std::strerror(errno))
                                                              : QStringLiteral("it is shorter than expected"));
                return false;
            }
            done += r;
        }
        out.resize(size_t(len));
        const size_t step = size_t(channels * bytesPerValue);
        for (size_t k = 0; k < size_t(len); ++k) {
            const uint8_t* v = raw.data() + k * step;
            out[k] = bits == 8 ? int16_t(int(v[0]) - 128) : int16_t(uint16_t(v[0] | (v[1] << 8)));
        }
        return true;
    }

private:
    bool open(const QByteArray& path, int openFlags, QString& why)
    {
        if (fd_ >= 0 && path == path_)
            return true;
        close();
        QString no;
        const int fd = sys::OpenOrdinaryFileForReading(path, openFlags, sys::NoSizeLimit, &no, &size_);
        if (fd < 0) {
            why = QStringLiteral("\"%1\" could not be opened: %2").arg(QFile::decodeName(path), no);
            return false;
        }
        fd_ = fd;
        path_ = path;
        return true;
    }
    void close()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

    int fd_ = -1;
    int64_t size_ = 0;
    QByteArray path_;
};

// Matches descriptor names against the store's entries as canonical paths.
class EntryFinder {
public:
    explicit EntryFinder(WaveBlockMod& store) : store_(store) {}

    // Many blocks name the same few files: each is made canonical once.
    QString canonical(const QString& name)
    {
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

std::optional<std::vector<int32_t>> BlockListDecode(WaveBlockMod& store, const std::vector<int32_t>& desc,
                                                    bool takeCopy, QString* error)
{
    std::vector<DescBlock> parsed;
    QString why;
    if (!Parse(desc, parsed, why)) {
        if (error)
            *error = QStringLiteral("Bad block list descriptor: ") + why;
        return std::nullopt;
    }

    std::vector<int32_t> made;
    made.reserve(parsed.size());
    const auto fail = [&](const QString& reason) {
        for (const int32_t b : made)
            store.BlockRelease(b);
        if (error)
            *error = reason;
        return std::nullopt;
    };

    EntryFinder finder(store);
    ForeignReader reader;
    try {
        for (size_t i = 0; i < parsed.size(); ++i) {
            const DescBlock& d = parsed[i];
            // The entry the block will refer to; none for a copy or silence.
            int32_t kind = BlkSilence;
            int32_t entry = 0;
            std::vector<int16_t> copy;
            if (d.code == CodeTmp) {
                const QString canon = finder.canonical(d.name);
                // Without a copy a free entry still naming the file is taken back,
                // so that naming a new entry cannot delete it first.
                entry = finder.tmp(canon, !takeCopy);
                if (entry == 0 && !takeCopy)
                    entry = store.TmpFileRefer(canon);
                kind = entry ? BlkTmp : BlkMem;
                if (!entry && !reader.read(d.nameBytes, O_NOFOLLOW, d.filePos, d.len, 1, 16, copy, why))
                    return fail(QStringLiteral("Block %1: %2").arg(i + 1).arg(why));
            } else if (d.code == CodeOrg) {
                entry = finder.org(d.name, finder.canonical(d.name), d.channels, d.bits);
                if (entry == 0 && !takeCopy) {
                    entry = store.OrgFileRegister(d.name, d.channels, d.bits, false, &why);
                    if (entry == 0)
                        return fail(
                            QStringLiteral("Block %1: \"%2\" could not be opened: %3").arg(i + 1).arg(d.name, why));
                }
                kind = entry ? BlkOrg : BlkMem;
                if (!entry && !reader.read(d.nameBytes, 0, d.filePos, d.len, d.channels, d.bits, copy, why))
                    return fail(QStringLiteral("Block %1: %2").arg(i + 1).arg(why));
            }

            const int32_t b = store.BlockCreate(d.len, kind == BlkMem ? BlkMem : BlkSilence);
            made.push_back(b);
            if (kind == BlkMem)
                std::copy(copy.begin(), copy.end(), store.BlockMutable(b).Samples.begin());
            else if (kind != BlkSilence)
                store.BlockPlaceInFile(b, kind, entry, d.filePos);
            store.BlockMutable(b).WavPos = d.wavPos;
        }
    } catch (const SourceChangedError&) {
        for (const int32_t b : made)
            store.BlockRelease(b);
        throw;
    } catch (const StorageError& e) {
        return fail(QString::fromLocal8Bit(e.what()));
    }
    return made;
}
