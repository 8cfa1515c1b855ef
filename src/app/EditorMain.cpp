// The editor: sonvera-wave-editor [audio file]

#include "program/StartUp.h"

#include <csignal>

int main(int argc, char** argv)
{
    // A write past the file-size limit (block files, decoded audio, clip files) then
    // fails with EFBIG and reaches its command as an error, instead of ending the
    // editor with the user's unsaved audio.
    std::signal(SIGXFSZ, SIG_IGN);
    return Main(argc, argv);
}
