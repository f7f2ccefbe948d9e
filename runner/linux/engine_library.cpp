/*
 * Opens the engine library with dlopen and resolves every name in VANTREL_ENGINE_FUNCTIONS with
 * dlsym, collecting the name of each missing symbol into one error message.
 */
#include "runner/linux/engine_library.h"

#include <QFile>

#include <dlfcn.h>

namespace vantrel::runner {

using namespace Qt::StringLiterals;

bool EngineLibrary::load(const QString &path) {
    // Never closed: Qt keeps types, resources and static objects of the library until exit.
    void *library = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        _error = QString::fromLocal8Bit(::dlerror());
        return false;
    }
    QStringList missing;
#define VANTREL_RESOLVE(ret, name, params)                                \
    _api.name = reinterpret_cast<ret(*) params>(::dlsym(library, #name)); \
    if (!_api.name) missing << QString::fromUtf8(#name);
    VANTREL_ENGINE_FUNCTIONS(VANTREL_RESOLVE)
#undef VANTREL_RESOLVE
    if (missing.isEmpty()) return true;
    _error = path + u": missing "_s + missing.join(u", "_s);
    // Clears the pointers that did resolve, so api() never hands out a half-filled table; the
    // handle stays open.
    _api = {};
    return false;
}

}  // namespace vantrel::runner
