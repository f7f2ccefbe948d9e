#pragma once
// A child process gets the descriptors its parent hands it on purpose (standard input,
// output and error) and no others. A child that outlives its parent and kept the parent's
// files, sockets or locks open would hold them long after the parent has ended.

class QProcess;

namespace vantrel {

// Call before `process.start()`.
void inheritOnlyStandardDescriptors(QProcess &process);

}  // namespace vantrel
