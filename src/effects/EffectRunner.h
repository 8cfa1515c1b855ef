#pragma once
#include "editing/RangeCommand.h"
