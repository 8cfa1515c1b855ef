#include "effects/echo/EchoCommand.h"

#include "editing/RangeCommand.h"
#include "effects/echo/Echo.h"
#include "effects/echo/EchoFrm.h"
#include "platform/Dialogs.h"
#include "platform/ProgramRandom.h"
#include "storage/FileMemoClass.h"
#include "storage/Progress.h"

#include <algorithm>
#include <utility>
#include <vector>

EchoRecord& EchoRemembered()
{
    static EchoRecord params;
    return params;
}

RangeRequest EchoRequest(const EchoRecord& params, int32_t bits, int64_t lengthEstimate)
{
    RangeRequest request;
    request.undoName = QStringLiteral("Echo");
    request.diskEstimate = [lengthEstimate](const RangeCollected& got) { return RangeDiskBytes(got, lengthEstimate); };
    // The delays are drawn channel by channel from the program's generator, in the
    // order one thread would draw them; the echoes then run at once.
    request.plan = [params](const RangeChannel& in) -> RangeChannelWork {
        const echo::Plan plan = EchoDraw(in.source->WaveINos, in.rate, params,
                                         [] { return program_random::Next(); },
                                         [](double v) { program_random::Mix(v); });
        return [params, plan, in] {
            std::unique_ptr<BlockCarrBuffClass> out;
            EchoApplyPlan(*in.source, in.rate, in.bits, params, plan, out, in.share);
            return out;
        };
    };
    // The echoes run past the range over what follows it; both channels come out
    // one length, so a stereo document grows evenly. The mix with the dry signal
    // takes seconds on long files: it is the command's last pass on the bar.
    request.finishShare = 0.1f;
    request.finish = [bits, share = request.finishShare](const ActiveDoc& doc, const EffectRange& range,
                                                          RangeResults& out) {
        const int32_t n = std::max(out.left ? out.left->WaveINos : 0, out.right ? out.right->WaveINos : 0);
        FileMemoClass& memo = *doc.memo;
        std::unique_ptr<BlockCarrBuffClass> d1, d2;
        memo.WaveCollectData(range.SelFrom, std::min(range.SelFrom + (n - 1), memo.WavWaveINos), range.WorkChn,
                             d1, d2);
        // Reading hid the bar; it stays up now until the frame hides it after the write.
        progress::Show(ProgressColorProcess);
        float at = 1.0f - share;
        progress::Set(at);
        const float each = share / float(std::max((out.left ? 1 : 0) + (out.right ? 1 : 0), 1));
        // The two channels' mixes run at once, as their echoes did.
        std::vector<RangeLaneWork> works;
        for (const auto& channel : {std::pair{&out.left, d1.get()}, std::pair{&out.right, d2.get()}}) {
            // Named copies: clang before 16 lets no lambda capture a structured binding.
            auto* const wet = channel.first;
            auto* const dry = channel.second;
            if (!*wet)
                continue;
            works.push_back({at, each, [wet, dry, n, bits, at, each] {
                                 *wet = EchoMixDry(*dry, **wet, n, bits,
                                                   [at, each](double done) { progress::Set(at + each * float(done)); });
                             }});
            at += each;
        }
        RangeRunAtOnce(works);
    };
    return request;
}

void Echo_Mnu_Click()
{
    EffectCommandRun(QStringLiteral("Echo Error"), CommandScope::EditsSamples, [](CommandScope& cmd) {
        EffectRange r;
        if (!EffectRangeChoose(cmd.Doc(), 2, QStringLiteral("Echo"), r))
            return false;
        {
            EchoFrm dialog(EchoRemembered(), cmd.DialogOwner());
            dialog.exec();
            dialog.Unload();
            if (!dialog.OkClicked)
                return false;
        }
        FileMemoClass& memo = cmd.Memo();
        const int32_t rate = memo.WavFmtFreq, bits = memo.WavFmtBits;
        const EchoRecord params = EchoRemembered();
        const QString refusal = echo::LengthRefusal(r.Length(), rate, params);
        if (!refusal.isEmpty()) {
            MsgBox(refusal, vbOKOnly, QStringLiteral("Echo Error"));
            return false;
        }
        const int64_t t = echo::LengthEstimate(r.Length(), rate, params);
        RangeRequest request = EchoRequest(params, bits, t);
        request.ask = [&cmd] {
            cmd.Busy();
            return true;
        };
        return EffectReplaceRange(cmd.Doc(), r, request);
    });
}
