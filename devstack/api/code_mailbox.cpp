/*
 * Delivers one-time codes by appending a timestamped line to the mailbox file and echoing the code
 * to the instance log.
 */
#include "code_mailbox.h"

namespace vantrel::devstack {

std::string mailboxLine(const CodeDelivery &delivery, TimePoint now) {
    return "[" + isoUtc(now) + "] " + delivery.channel + " to=" + delivery.recipient + " code=" + delivery.code +
           " purpose=" + delivery.purpose + " expires=" + isoUtc(delivery.expiresAt);
}

FileMailbox::FileMailbox(std::string path, DevLog &log, Clock clock) : _path(std::move(path)), _log(log), _clock(std::move(clock)) {}

void FileMailbox::deliver(const CodeDelivery &delivery) {
    // The file line is stamped with the injected clock and carries the purpose; the log line omits
    // the purpose.
    appendLine(_path, mailboxLine(delivery, _clock()));
    _log.line("mailbox " + delivery.channel + " to=" + delivery.recipient + " code=" + delivery.code +
              " expires=" + isoUtc(delivery.expiresAt));
}

}  // namespace vantrel::devstack
