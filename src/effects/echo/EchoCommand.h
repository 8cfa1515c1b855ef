#pragma once
// Effects > Echo on the active document's selection as one undo step: the echoes
// mixed over the range and what follows it.

#include "editing/RangeCommand.h"

#include <cstdint>

struct EchoRecord;

void Echo_Mnu_Click();

// The command's pipeline request without its question: the engines, then the mix
// with the dry signal as the last pass on the bar. lengthEstimate: samples per channel.
RangeRequest EchoRequest(const EchoRecord& params, int32_t bits, int64_t lengthEstimate);

// The values the echo dialog last took, for the program run.
EchoRecord& EchoRemembered();
