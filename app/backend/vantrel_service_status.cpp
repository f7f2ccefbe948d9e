/*
 * Wraps the local service client for callers outside the tunnel backend. Each call makes a new
 * client, sends one request, and reduces the reply to the status record, the health reading, or a
 * yes or no for the ping.
 */
#include "app/backend/vantrel_service_status.h"

#include "app/backend/vantrel_system_service_client.h"

namespace vantrel {

using namespace Qt::StringLiterals;

QCoro::Task<VantrelServiceStatus> vantrelQueryServiceStatus(std::chrono::milliseconds replyLimit) {
    const internal::VantrelSystemServiceClient service;
    const internal::VantrelSystemServiceResponse reply = co_await service.status(replyLimit);
    VantrelServiceStatus status;
    // httpStatus stays 0 when no HTTP status arrived. An overdue request still counts as
    // reachable, because the service took it and only the answer is late.
    status.reachable = reply.httpStatus != 0 || reply.overdue;
    status.busy = reply.overdue;
    // A 2xx reply marked ok but without tunnelState is not a status, so ok stays false and
    // tunnelState stays empty.
    status.ok = reply.ok && reply.tunnelState.has_value();
    status.tunnelState = status.ok ? *reply.tunnelState : QString();
    status.message = reply.message.value_or(QString());
    co_return status;
}

QCoro::Task<std::optional<TunnelHealth>> vantrelQueryTunnelHealth() {
    const internal::VantrelSystemServiceClient service;
    const std::optional<TunnelHealth> health = co_await service.health();
    co_return health;
}

QCoro::Task<bool> vantrelServiceAnswers() {
    const internal::VantrelSystemServiceClient service;
    const internal::VantrelSystemServiceResponse reply = co_await service.ping();
    co_return reply.ok;
}

QString vantrelServiceUnreachableMessage() {
    return u"Системный компонент Vantrel не отвечает. Переустанови последнюю версию Vantrel_Setup.exe один раз с правами администратора."_s;
}

}  // namespace vantrel
