#pragma once
// A payment order that is not confirmed yet: "pending_billing_order.json" in the
// machine-wide state directory, a JSON object with a non-blank "orderId".

#include "app/foundation/json_values.h"

#include <QCoroTask>

#include <optional>

namespace vantrel {

class PendingBillingOrderStore {
public:
    // None when there is no file or it holds no order; never throws.
    QCoro::Task<std::optional<Json>> read() const;
    // Throws when the file cannot be written.
    QCoro::Task<> write(Json order) const;
    // Never throws.
    QCoro::Task<> clear() const;

    static QCoro::Task<QString> _file();
};

}  // namespace vantrel
