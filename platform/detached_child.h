#pragma once
// A child process meant to outlive its parent (the development relay): it leads a process
// group of its own and gets the descriptors its parent hands it on purpose (standard input,
// output and error) and no others, so it holds none of the parent's files, sockets or
// locks. Ending it ends the whole group, also what its shell forked on the way.

class QProcess;

namespace vantrel {

// Call before `process.start()`.
void prepareDetachedChild(QProcess &process);
// Terminates the child's group, waits up to `waitMs`, then kills what is left of it.
void endDetachedChild(QProcess &process, int waitMs);

}  // namespace vantrel
