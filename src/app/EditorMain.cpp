// The editor: sonvera-wave-editor [audio file]

#include "program/StartUp.h"

int main(int argc, char** argv) { return Main(argc, argv); }
