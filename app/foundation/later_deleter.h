#pragma once
// Ownership of a QObject that may be dropped inside one of its own signals (a reply that
// resumed a coroutine, a page whose button closed it): it is deleted from the event loop.
//
//     std::unique_ptr<QNetworkReply, LaterDeleter> reply(client->get(request));

#include <QObject>

#include <memory>

namespace vantrel {

struct LaterDeleter {
    void operator()(QObject *object) const {
        if (object) object->deleteLater();
    }
};

template <typename T>
using LaterOwned = std::unique_ptr<T, LaterDeleter>;

}  // namespace vantrel
