// The block store's consistency check: the block table, the residence and the
// file tables against one another.

#include "storage/WaveBlockMod.h"

#include <QFileInfo>

#include <algorithm>

// Walks the block table from entry 1, testing what a record's kind allows: free-set membership,
// sample count, recency entry and file place. The same pass tallies, per file entry, how many
// blocks refer to it and the furthest byte they read. Those tallies go to checkFileTables, which
// compares them with the stored reference counts, names and sizes. Memory totals and stereo pairs
// are tested last. The first fault ends the check and comes back as text; an empty string means
// none was found. With checkFiles the files on disk are looked at too.
std::string WaveBlockMod::CheckConsistency(bool checkFiles)
{
    // The owner's call; the lock is the residence's rule.
    const auto listed = [this](int32_t block, int64_t stamp) {
        // Held for this one lookup and dropped on return, so the loop does not keep mu_ while
        // readTmp reads a file.
        Lock lk(mu_);
        return residence_.Contains(lk, block, stamp);
    };
    // Sized like the file tables so that a block's FileNo indexes both; the range tests below must
    // come before that indexing.
    std::vector<FileUse> tmpUse(tmpFiles_.size());
    std::vector<FileUse> orgUse(orgFiles_.size());
    int64_t resident = 0;
    size_t residentBlocks = 0;
    for (size_t i = 1; i < blocks_.size(); ++i) {
        const BlockRecord& r = blocks_[i];
        const std::string at = "block " + std::to_string(i) + ": ";
        // Relies on BlkFree being the lowest and BlkSilence the highest value of the kinds.
        if (r.Type < BlkFree || r.Type > BlkSilence)
            return at + "unknown kind";
        if (r.Type == BlkFree) {
            if (!free_.count(int32_t(i)))
                return at + "free record missing from the free set";
            continue;
        }
        if (free_.count(int32_t(i)))
            return at + "in use but listed free";
        if (r.Len < 1)
            return at + "length below 1";
        const bool isResident = r.Type == BlkMemFile || r.Type == BlkMem;
        if (isResident) {
            if (r.Samples.size() != size_t(r.Len))
                return at + "resident samples do not match its length";
            if (!listed(int32_t(i), r.LastUse))
                return at + "resident block missing from the recency set";
            // Two bytes for a 16-bit sample; the sum is held against MemoryUsed after the loop.
            resident += 2 * int64_t(r.Len);
            ++residentBlocks;
        } else if (!r.Samples.empty()) {
            return at + "samples held by a block that is not resident";
        }
        if (r.Type == BlkMemFile || r.Type == BlkTmp) {
            if (r.FileNo <= 0 || size_t(r.FileNo) >= tmpFiles_.size())
                return at + "temporary file entry out of range";
            // Samples of a block file are two bytes each from the file's start.
            if (r.FilePos < 1 || (r.FilePos - 1) % 2 != 0)
                return at + "temporary file position " + std::to_string(r.FilePos) + " is not a sample's";
            FileUse& u = tmpUse[size_t(r.FileNo)];
            ++u.refs;
            // FilePos counts bytes from 1, so FilePos 9 with Len 4 starts at offset 8 and ends at
            // 8 + 8 = 16.
            u.end = std::max(u.end, r.FilePos - 1 + 2 * int64_t(r.Len));
        } else if (r.Type == BlkOrg) {
            if (r.FileNo <= 0 || size_t(r.FileNo) >= orgFiles_.size())
                return at + "source file entry out of range";
            if (r.FilePos < 1)
                return at + "source file position below 1";
            const OrgFileRecord& o = orgFiles_[size_t(r.FileNo)];
            // Must come before the end is worked out, which divides by Channels.
            if (o.Channels != 1 && o.Channels != 2)
                return at + "source file entry without a channel count";
            const int32_t bpf = OrgBytesPerFrame(r.FileNo);
            FileUse& u = orgUse[size_t(r.FileNo)];
            ++u.refs;
            // The last frame counts just up to this channel's sample. In 16-bit stereo (4 bytes a
            // frame), FilePos 45 and Len 10 end at 44 + 36 + 2 = 82; the right channel at FilePos
            // 47 ends at 84.
            u.end = std::max(u.end, r.FilePos - 1 + int64_t(r.Len - 1) * bpf + bpf / o.Channels);
        } else if (r.FileNo != 0 || r.FilePos != 0) {
            return at + "file place on a block in no file";
        }
        // BlkMemFile is the kind with samples both in memory and in a file, so the two copies must
        // agree.
        if (checkFiles && r.Type == BlkMemFile) {
            std::vector<int16_t> onDisk(size_t(r.Len));
            readTmp(r.FileNo, r.FilePos, onDisk.data(), r.Len);
            if (!(r.Samples == onDisk))
                return at + "memory differs from its file copy";
        }
    }
    if (std::string fault = checkFileTables(tmpUse, orgUse, checkFiles); !fault.empty())
        return fault;
    if (resident != MemoryUsed())
        return "MemoryUsed " + std::to_string(MemoryUsed()) + " but resident samples take " + std::to_string(resident);
    // The loop found each resident block in the set, so equal counts leave no room for a stray
    // entry.
    if (residentBlocks != size_t(residence_.Count()))
        return "recency set holds blocks that are not resident";
    std::set<int32_t> paired;
    for (const BlockPairRecord& p : pairs_) {
        const std::string at = "pair " + std::to_string(p.LeftBlock) + "/" + std::to_string(p.RightBlock) + ": ";
        const BlockRecord& l = Block(p.LeftBlock);
        const BlockRecord& r = Block(p.RightBlock);
        if (l.Type != BlkOrg || r.Type != BlkOrg)
            return at + "a block pair names a block that is not read in place";
        // The second insert also fails when a pair names the same block twice.
        if (!paired.insert(p.LeftBlock).second || !paired.insert(p.RightBlock).second)
            return at + "a block is in two pairs";
        // Loading one reads both from the left block's place: they must be the two
        // channels of the same frames.
        if (l.FileNo != r.FileNo || orgFiles_[size_t(l.FileNo)].Channels != 2)
            return at + "not in the same stereo file";
        // With 4 bytes a frame, a left channel at FilePos 45 needs its right channel at 47.
        if (r.FilePos != l.FilePos + OrgBytesPerFrame(l.FileNo) / 2 || r.Len != l.Len)
            return at + "not the two channels of the same frames";
    }
    return {};
}

// Holds the stored counts against the tallies made by CheckConsistency, entry by entry. Entry 0 is
// skipped because a FileNo of 0 means no file.
std::string WaveBlockMod::checkFileTables(const std::vector<FileUse>& tmpUse, const std::vector<FileUse>& orgUse,
                                          bool checkFiles) const
{
    for (size_t i = 1; i < tmpFiles_.size(); ++i) {
        const TmpFileRecord& t = tmpFiles_[i];
        const std::string at = "temporary file entry " + std::to_string(i);
        if (t.RefCount != tmpUse[i].refs)
            return at + ": count " + std::to_string(t.RefCount) + ", blocks " + std::to_string(tmpUse[i].refs);
        // An entry no block refers to may still carry a name until the next clean-up, so the
        // remaining tests are for entries in use.
        if (tmpUse[i].refs == 0)
            continue;
        if (t.Name.isEmpty())
            return at + " in use without a name";
        // QFileInfo gives size 0 for a missing file, and a block of at least one sample ends at
        // byte 2 or later, so a missing file is reported here too.
        if (checkFiles && QFileInfo(t.Name).size() < tmpUse[i].end)
            return at + ": blocks read to byte " + std::to_string(tmpUse[i].end) + " of a file of "
                 + std::to_string(QFileInfo(t.Name).size());
    }
    for (size_t i = 1; i < orgFiles_.size(); ++i) {
        const OrgFileRecord& o = orgFiles_[i];
        const std::string at = "source file entry " + std::to_string(i);
        if (o.RefCount != orgUse[i].refs)
            return at + ": count " + std::to_string(o.RefCount) + ", blocks " + std::to_string(orgUse[i].refs);
        if (orgUse[i].refs == 0)
            continue;
        if (o.Name.isEmpty())
            return at + " in use without a name";
        // OrgBytesPerFrame takes any size but 8 as two bytes, so the tallied end means nothing for
        // another value.
        if (o.Bits != 8 && o.Bits != 16)
            return at + " in use without a sample size";
        // Against the size measured when the blocks were placed: a file cut short
        // since is a read error, not a fault of the tables.
        if (orgUse[i].end > o.Size)
            return at + ": blocks read to byte " + std::to_string(orgUse[i].end) + " of a file of "
                 + std::to_string(o.Size);
    }
    return {};
}
