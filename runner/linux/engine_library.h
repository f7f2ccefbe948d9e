#pragma once
// app.so loaded at run time: corlix never links it. Every function of the embedding
// interface must resolve, or the library counts as not loaded.

#include "app/engine/vantrel_engine.h"

#include <QString>

namespace vantrel::runner {

class EngineLibrary {
public:
    // Loads the library at `path`; on failure error() says why.
    bool load(const QString &path);

    const VantrelEngineApi &api() const { return _api; }
    const QString &error() const { return _error; }

private:
    VantrelEngineApi _api{};
    QString _error;
};

}  // namespace vantrel::runner
