// Out of memory: how the program ends when an allocation fails.
//
// Instead of the runtime's abort, a failed allocation writes
// "binmoves: out of memory" on standard error and ends the process with
// kOutOfMemoryStatus. Every line already written to standard output has been
// flushed (model/line_output.h), so nothing written before is lost.
#pragma once

// Exit status of a run that ran out of memory.
inline constexpr int kOutOfMemoryStatus = 3;

// Reports the failure and ends the process; allocates nothing.
[[noreturn]] void exitOutOfMemory();

// Makes a failing operator new end the process through exitOutOfMemory.
void exitOnOutOfMemory();
