/*
 * Stops the free-session timer and removes the stored expiry key, then syncs the store to write
 * the removal.
 */
#include "app/plans/free_ad_session.h"

#include "app/foundation/key_value_store.h"

namespace vantrel {

void FreeAdSession::_cancelFreeAdSessionTimer() {
    _freeAdSessionTimer.cancel();
    const auto store = vantrelKeyValueStore();
    store->remove(QString::fromLatin1(kExpiresAtKey));
    store->sync();
}

}  // namespace vantrel
