/*
 * Runs one decoding through the outside library and follows it by polling. The constructor creates
 * the decoder object, AcmDecodeFile starts it and loops until it reports 100, a negative value or
 * a Cancel, and the destructor frees whatever handle_ still holds. A handle_ of 0 means there is
 * no object, and the methods check for it before calling the library.
 */
#include "formats/OpenSaveAcmClass.h"

#include "platform/AcmDecoder.h"
#include "platform/Dialogs.h"
#include "storage/Progress.h"
#include "storage/STD1.h"

#include <algorithm>

#include <exception>
#include <utility>

namespace {
const QString CreateFailed = QStringLiteral("Failed to create decoding object.");
}

OpenSaveAcmClass::OpenSaveAcmClass()
{
    try {
        // The library takes its window size from the settings file it is given.
        SettingWrite(QStringLiteral("Misc"), QStringLiteral("WindowSize"), QStringLiteral("196500"));
        handle_ = xAcm_CreateObject(ProgramIniPath());
        HandleReady = handle_ != 0;
        if (!HandleReady)
            MsgBox(CreateFailed);
    } catch (const std::exception& e) {
        handle_ = 0;
        HandleReady = false;
        MsgBox(CreateFailed + QLatin1Char('\n') + QString::fromLocal8Bit(e.what()));
    }
}

OpenSaveAcmClass::~OpenSaveAcmClass()
{
    if (handle_ != 0)
        xAcm_DestroyObject(handle_);
}

bool OpenSaveAcmClass::AcmDecodeFile(int CompWavFd, const QString& DestWavFileNm, float PrgShr)
{
    OutputCut = false;
    Cancelled = false;
    if (handle_ == 0)
        return false;
    bool shownHere = false;
    try {
        xAcm_SetOutputLimit(handle_, OutputBytesLimit, OutputFramesLimit);
        if (xAcm_DecodeFile(handle_, CompWavFd, DestWavFileNm) == 0)
            return false;
        // A hidden bar starts again from 0, not from where its last job left it.
        if (!progress::Visible()) {
            progress::Show(ProgressColorRead);
            shownHere = true;
        }
        // The share is added to where the bar stands now: from 20 with PrgShr 50, 40 percent
        // decoded puts it at 40.
        const float start = progress::Get();
        int32_t percent;
        {
            progress::CancelOffer offer;
            progress::Wait(100);
            // No time limit: the library always ends a decoding with 100 or a negative value.
            for (;;) {
                if (progress::CancelAsked()) {
                    // handle_ is zeroed as the object is destroyed, so the destructor does not
                    // destroy it twice; a later decode on this object returns false.
                    xAcm_StopDecoding(handle_);
                    // Stopped and joined: the caller may remove what it wrote.
                    xAcm_DestroyObject(std::exchange(handle_, 0));
                    Cancelled = true;
                    percent = -1;
                    break;
                }
                percent = xAcm_GetDecodingPercent(handle_);
                if (percent < 0)
                    break;
                // Capped so that a value above 100 also ends the loop.
                percent = std::min(percent, 100);
                progress::Set(start + PrgShr * float(percent) / 100.0f);
                if (percent == 100)
                    break;
                progress::Wait(250);
            }
        }
        if (shownHere)
            progress::Hide();
        // The percent test comes first: after a Cancel it is -1, and the library is not asked
        // about a handle that is gone.
        OutputCut = percent == 100 && xAcm_OutputWasCut(handle_);
        return percent == 100;
    } catch (const std::exception& e) {
        if (shownHere)
            progress::Hide();
        MsgBox(QString::fromLocal8Bit(e.what()));
        return false;
    }
}

QString OpenSaveAcmClass::LastError() const { return handle_ != 0 ? xAcm_GetErrorString(handle_) : QString(); }
