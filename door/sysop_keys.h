#pragma once
// Scan codes of the sysop's keys on the local keyboard.
constexpr int kScanF1 = 0x3B;
constexpr int kScanF5 = 0x3F;
constexpr int kScanF6 = 0x40;
constexpr int kScanF10 = 0x44;
constexpr int kScanUp = 0x48;
constexpr int kScanDown = 0x50;
