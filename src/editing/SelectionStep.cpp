#include "editing/SelectionStep.h"

bool SelectionForOperation(int32_t& FromPos, int32_t& ToPos, int32_t& WorkChn, int32_t, const QString&)
{
    FromPos = ToPos = WorkChn = 0;
    return false;
}
