/*
 * Opens, starts and stops a sound device for the capture engine and reports the outcome through
 * the view. Both Open methods close the device, refill formats_, compare it with the engine's
 * format and open the chosen device in that format, so the engine's format must be set beforehand.
 * Start follows a successful Open. The constructor's arguments are kept as references, so the
 * caller's objects must outlive the path.
 */
#include "recording/CapturePath.h"

#include "platform/SoundIn.h"
#include "recording/CaptureEngine.h"

namespace {
const QString CrLf = QStringLiteral("\r\n");
const QString OpenFailed = QStringLiteral("(Open audio device for recording - failed)");
} // namespace

// Searches the reason for busy or in use, ignoring case; any other text, an empty one included,
// gets the general wording.
OpenFailureWords CaptureOpenFailureWords(const QString& why)
{
    if (why.contains(QStringLiteral("busy"), Qt::CaseInsensitive)
        || why.contains(QStringLiteral("in use"), Qt::CaseInsensitive))
        return {QStringLiteral("Device already in use.") + CrLf + OpenFailed, QStringLiteral("Device already in use")};
    return {QStringLiteral("Unable to open audio device.") + CrLf + OpenFailed, QStringLiteral("Failed to open device")};
}

CapturePath::CapturePath(SoundIn& sound, CaptureEngine& engine, CapturePathView& view,
                         const std::function<QStringList()>& devices, int32_t& device, CaptureFormats& formats)
    : sound_(sound), engine_(engine), view_(view), devices_(devices), device_(device), formats_(formats)
{
}

void CapturePath::Start() { sound_.Start(); }

void CapturePath::Stop()
{
    // Stopping comes first: chunks that arrived between a drain and a later stop would be left in
    // the queue.
    sound_.Stop();
    engine_.CaptureDrain();
}

void CapturePath::listDevices()
{
    // Writes the correction back to the caller's setting: with 3 devices a stored 5 becomes 1,
    // shown as row 0.
    if (device_ <= 0 || device_ > ids_.size())
        device_ = 1;
    view_.ShowDevices(ids_, device_ - 1);
}

QString CapturePath::deviceName() const
{
    // The range is tested again because listDevices sets device_ to 1 even when ids_ is empty.
    return device_ >= 1 && device_ <= ids_.size() ? ids_[device_ - 1] : QString();
}

void CapturePath::noDeviceFound()
{
    view_.ShowStatus(QStringLiteral("Audio Device not found"));
    view_.Message(QStringLiteral("No audio device found") + CrLf + OpenFailed);
}

bool SixteenBitCapture::Open()
{
    ids_ = devices_();
    listDevices();
    // A lambda, so that its early returns still reach MetersReset below.
    const bool ok = [this] {
        formats_ = CaptureFormats{};
        sound_.Close();
        formats_ = CaptureFormats::Offered(true);
        if (!formats_.Offers(engine_.RecRate, engine_.RecChannels, engine_.RecBits)) {
            view_.ShowFormatSupport(QStringLiteral("Format not supported"), CapturePathView::Red);
            view_.Message(formats_.NotSupportedText());
            return false;
        }
        view_.ShowFormatSupport(QStringLiteral("Format supported"), CapturePathView::Blue);
        QString why;
        // With no devices the first test short-circuits, so no open is tried and why gets its text
        // here.
        if (ids_.isEmpty() || !sound_.Open(deviceName(), engine_.RecBits, engine_.RecRate, engine_.RecChannels, &why)) {
            if (ids_.isEmpty() && why.isEmpty())
                why = QStringLiteral("No audio device found");
            view_.Message(QStringLiteral("Failed to create capture buffer") + why);
            return false;
        }
        return true;
    }();
    view_.MetersReset();
    return ok;
}

bool AnyFormatCapture::Open()
{
    view_.ShowFormatSupport(QStringLiteral("---"), CapturePathView::Blue);
    sound_.Close();
    view_.ShowDevices({}, -1);
    ids_ = devices_();
    // Leaves before the meters are reset; the device list was already emptied above.
    if (ids_.isEmpty()) {
        noDeviceFound();
        return false;
    }
    listDevices();
    const bool ok = [this] {
        formats_ = CaptureFormats{};
        view_.ShowFormatSupport(QStringLiteral("---"), CapturePathView::Blue);
        sound_.Close();
        formats_ = CaptureFormats::Offered(false);
        // Advice only: the open is tried whatever it says.
        if (formats_.Offers(engine_.RecRate, engine_.RecChannels, engine_.RecBits))
            view_.ShowFormatSupport(QStringLiteral("Format supported"), CapturePathView::Blue);
        else
            view_.ShowFormatSupport(QStringLiteral("Format not supported"), CapturePathView::Red);
        QString why;
        if (sound_.Open(deviceName(), engine_.RecBits, engine_.RecRate, engine_.RecChannels, &why))
            return true;
        const OpenFailureWords words = CaptureOpenFailureWords(why);
        view_.ShowStatus(words.Status);
        view_.Message(words.Message);
        return false;
    }();
    view_.MetersReset();
    return ok;
}
