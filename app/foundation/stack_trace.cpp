/*
 * Captures the call stack with glibc's backtrace and turns each raw frame into readable text,
 * demangling C++ symbols; on other platforms the list stays empty. stackTraceLine joins what
 * stackTraceFrames returns, adding one to the skip count so that its own frame is dropped as well.
 */
#include "app/foundation/stack_trace.h"

#include <cstdlib>

#if defined(__GLIBC__)
#include <cxxabi.h>
#include <execinfo.h>
#endif

namespace vantrel {

using namespace Qt::StringLiterals;

namespace {

// A fixed buffer, so on a deeper stack only the innermost 48 frames are kept, and skipped frames
// count against this limit.
constexpr int kMaximumFrames = 48;

#if defined(__GLIBC__)
// "module(symbol+offset) [address]" as glibc writes it, made readable.
QString describeFrame(const char *raw) {
    const QString text = QString::fromLocal8Bit(raw);
    const qsizetype open = text.indexOf(u'(');
    const qsizetype plus = text.indexOf(u'+', open);
    const qsizetype close = text.indexOf(u')', open);
    if (open < 0 || close < 0) return text;
    const QString module = text.left(open).section(u'/', -1);
    // No symbol, as in "prog(+0x1234)": the result is "prog+0x1234". Text without parentheses was
    // already returned unchanged.
    if (plus < 0 || plus > close || plus == open + 1) return module + text.mid(open + 1, close - open - 1);
    const QByteArray symbol = text.mid(open + 1, plus - open - 1).toLocal8Bit();
    int status = 0;
    // The demangled name is allocated with malloc and freed right after. A plain C name fails to
    // demangle, so the raw symbol is kept.
    char *demangled = abi::__cxa_demangle(symbol.constData(), nullptr, nullptr, &status);
    const QString name = status == 0 && demangled ? QString::fromLocal8Bit(demangled) : QString::fromLocal8Bit(symbol);
    std::free(demangled);
    return name + u" ["_s + module + u']';
}
#endif

}  // namespace

QStringList stackTraceFrames(int skippedFrames) {
    QStringList frames;
#if defined(__GLIBC__)
    void *addresses[kMaximumFrames];
    const int count = ::backtrace(addresses, kMaximumFrames);
    char **symbols = ::backtrace_symbols(addresses, count);
    // Starting at 1 skips this function's own frame. A null symbol table from a failed
    // backtrace_symbols gives an empty list.
    for (int i = 1 + skippedFrames; symbols && i < count; ++i) frames << describeFrame(symbols[i]);
    std::free(symbols);
#else
    Q_UNUSED(skippedFrames);
#endif
    return frames;
}

QString stackTraceLine(int skippedFrames) {
    return stackTraceFrames(skippedFrames + 1).join(u" <- "_s);
}

}  // namespace vantrel
