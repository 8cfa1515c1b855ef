#pragma once
// The Format menu's depth, channel and rate items, Change Size, Channel Mix and the
// Generate menu. Each runs in the command frame as one undo step.

#include <QString>

#include <cstdint>

class MotherFrm;

// wasChecked: the clicked item showed a check mark before the click.
void Format_Bit_Menu_Click(int16_t Index, bool wasChecked);
void Format_Channel_Mono_Menu_Click(bool wasChecked);
void Format_Channel_Stereo_Menu_Click(bool wasChecked);
// customRate: the Custom item's tag (Index 9).
void Format_FrQ_Menu_Click(int16_t Index, bool wasChecked, const QString& customRate);
void FileChangeSize();
void ChannelMixMnu_Click();
void Generate_Silence_Mnu_Click();
void Generate_InstSilen_Mnu_Click();
void Generate_Noise_Mnu_Click();
// Sine Wave: the range, then the frequencies through the frequency dialog (shown
// again until both lie in 2..20000 Hz), then the tone or sweep over the range.
void Generate_Sine_Mnu_Click();
// The same with the frequencies given (2..20000 Hz), asking nothing.
void GenerateSineRange(int32_t f1, int32_t f2);

// The remembered "Other Hz" text and Insert Silence length, for the program run.
void FormatGenerateMemoryReset();

// Connects the items to main's actions and enables them.
void InstallFormatGenerateCommands(MotherFrm& main);
