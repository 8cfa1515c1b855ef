#include "audio_io/AudioIoServices.h"

namespace audio_io {
AudioIoServices& Services()
{
    static AudioIoServices services;
    return services;
}
} // namespace audio_io
