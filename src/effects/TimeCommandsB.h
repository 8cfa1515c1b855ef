#pragma once
#include "effects/DynamicLevelCommand.h"
