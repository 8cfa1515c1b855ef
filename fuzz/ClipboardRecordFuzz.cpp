// Reads arbitrary text as the private clipboard's record, as a paste finds it on
// the system clipboard. An accepted record is within its ranges, its id is the one
// the release at exit reads, and it is written back to a text that reads the same.
//
//   build-fuzz/bin/clipboard_record_fuzz -dict=fuzz/clipboard.dict -max_len=4096

#include "FuzzCheck.h"
#include "editing/ClipboardRecord.h"

#include <cstdint>
#include <cstdio>

namespace {

using fuzzcheck::Check;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto id = ClipboardRecord::IdOf(text);
    const auto rec = ClipboardRecord::Parse(text);
    if (!rec)
        return 0;
    Check(rec->Layout == 1 || rec->Layout == 2, "layout out of range");
    Check(rec->Samples >= 1, "no samples");
    Check(rec->Bits == 8 || rec->Bits == 16, "bits out of range");
    Check(rec->Rate >= 1000 && rec->Rate <= 200000, "rate out of range");
    Check(rec->Id >= 0 && rec->Id <= 16000000, "id out of range");
    Check(rec->Folder.startsWith(QLatin1Char('/')), "a folder that is not absolute");
    Check(id && *id == rec->Id, "the release reads another id");
    const auto again = ClipboardRecord::Parse(rec->Text());
    Check(again.has_value(), "a written record is refused");
    Check(again->Layout == rec->Layout && again->Samples == rec->Samples && again->Bits == rec->Bits
              && again->Rate == rec->Rate && again->Id == rec->Id && again->Folder == rec->Folder,
          "a written record reads differently");
    return 0;
}
