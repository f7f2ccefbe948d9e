/*
 * Reads, writes and deletes the pending order file in the shared state directory. Every call
 * resolves the path through sharedStateDir, which creates the directory when needed and prepares
 * its grants.
 */
#include "app/state/pending_billing_order_store.h"

#include "app/state/corlix_local_paths.h"
#include "app/state/state_files.h"
#include "app/state/windows_local_security.h"
#include "platform/windows_path.h"

namespace vantrel {

using namespace Qt::StringLiterals;

QCoro::Task<QString> PendingBillingOrderStore::_file() {
    co_return windowsJoin(co_await CorlixLocalPaths::sharedStateDir(), u"pending_billing_order.json"_s);
}

QCoro::Task<std::optional<Json>> PendingBillingOrderStore::read() const {
    try {
        const auto text = readStateFile(co_await _file());
        // Each of these reads as none: a missing, unreadable or blank file, text that is not a
        // JSON object, and an order without a non-blank orderId.
        if (!text || text->trimmed().isEmpty()) co_return std::nullopt;
        const auto order = parseJson(*text);
        if (!order || !order->is_object()) co_return std::nullopt;
        if (jsonTextOf(*order, "orderId").value_or(QString()).trimmed().isEmpty()) co_return std::nullopt;
        co_return order;
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<> PendingBillingOrderStore::write(Json order) const {
    const QString file = co_await _file();
    const QByteArray content = QByteArray::fromStdString(order.dump());
    co_await writeOwnStateFile(file, content);
    // Grants are applied after writing, to the directory first and then to the file. A failure at
    // any step propagates to the caller.
    co_await WindowsLocalSecurity::prepareSharedStateDirectory(windowsParent(file));
    co_await WindowsLocalSecurity::prepareSharedStateFile(file);
}

QCoro::Task<> PendingBillingOrderStore::clear() const {
    try {
        // The error is swallowed whether resolving the path or removing the file fails.
        removeStateFile(co_await _file());
    } catch (...) {}
}

}  // namespace vantrel
