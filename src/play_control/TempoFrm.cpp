#include "play_control/TempoFrm.h"
