#include "processing/ProcessingCommon.h"
