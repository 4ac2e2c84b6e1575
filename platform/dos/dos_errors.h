#pragma once
// DOS error numbers, as the door reports them in its exit code.
constexpr int kDosOk = 0;
constexpr int kDosFileNotFound = 2;
constexpr int kDosPathNotFound = 3;
constexpr int kDosTooManyOpenFiles = 4;
constexpr int kDosAccessDenied = 5;
constexpr int kDosNotEnoughMemory = 8;
constexpr int kDosBadFormat = 11;
constexpr int kDosReadFault = 100;   // a read that fails or a record cut short
constexpr int kDosWriteFault = 101;  // a write that fails or stores too little
