#pragma once
#include "effects/EchoCommand.h"
