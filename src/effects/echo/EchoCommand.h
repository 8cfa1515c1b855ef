#pragma once
// Effects > Echo on the active document's selection as one undo step: the echoes
// mixed over the range and what follows it.

struct EchoRecord;

void Echo_Mnu_Click();

// The values the echo dialog last took, for the program run.
EchoRecord& EchoRemembered();
