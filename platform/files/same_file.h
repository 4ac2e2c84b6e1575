#pragma once
// Whether two descriptors name the same file.

// True when descriptors `a` and `b` are the same file: the same device and
// inode, however many numbers name it (socat and inetd give a program its
// connection as stdin and stdout, which fd:3 may name once more).
bool SameFile(int a, int b);
// True when they are the same file, or the same terminal device however
// each was opened.
bool SameFileOrTerminal(int a, int b);
