/*
 * Opens the per-user native store named "Vantrel"/"Vantrel"; the caller owns what it returns.
 */
#include "app/foundation/key_value_store.h"

namespace vantrel {

using namespace Qt::StringLiterals;

std::unique_ptr<QSettings> vantrelKeyValueStore() {
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, u"Vantrel"_s, u"Vantrel"_s);
}

}  // namespace vantrel
