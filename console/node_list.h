#pragma once
// The table of live nodes: each socket in the console directories whose door
// answers, one row each. Gives the exit code.
int ListNodes();
