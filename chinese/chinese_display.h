// Detection of a resident Chinese display system and its set-up commands.
#pragma once
#include "platform/counted_string.h"

extern uint8_t ChineseMode;   // 0 none, 1 or 2 the dialect

void DetectChineseDisplay();
void SendChineseCommand(const Text& command);
void SaveKeyboardBuffer();
void RestoreKeyboardBuffer();
void ResetChineseDisplay();
