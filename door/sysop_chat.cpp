#include "door/sysop_chat.h"

uint8_t ChatActive = 0;

void SysopChat() {}
