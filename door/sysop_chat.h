#pragma once
// The sysop's chat with the caller, opened and closed with F1.
#include <cstdint>

extern uint8_t ChatActive;

void SysopChat();
