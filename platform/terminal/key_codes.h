#pragma once
// PC key codes, as the PC keyboard BIOS hands them out: the scan code in
// the high byte, the character code in the low byte. The key decoder makes
// them, and the devices' contract (platform.h) hands them to the door.
#include <cstdint>

// No key: the keyboard buffer is empty.
constexpr uint16_t kNoKey = 0xFFFF;
