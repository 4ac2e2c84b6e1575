#pragma once
// The local clock, for the wait.

// Milliseconds until the local clock's next minute begins (at least 1).
int MsToNextMinute();
