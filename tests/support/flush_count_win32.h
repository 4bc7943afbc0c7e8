// Test support, between the wraps of the Windows test programs: the wrap of MoveFileExA
// (refusal_faults_win32.cpp, since a function has one wrap) tells the flush count
// (flush_count_win32.cpp) of each rename that it lets reach the system.
#pragma once

void noteRename(const char* target, unsigned long flags);
