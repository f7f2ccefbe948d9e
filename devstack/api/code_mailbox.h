#pragma once
// Delivery of one-time codes. The development stack has no mail or SMS provider: codes go
// to a mailbox file the operator reads and to the instance log.

#include "dev_log.h"
#include "time_text.h"

#include <string>

namespace vantrel::devstack {

struct CodeDelivery {
    std::string channel;    // "email" or "sms"
    std::string recipient;  // normalised address or phone number
    std::string code;
    std::string purpose;  // "sign-in" or "phone-binding"
    TimePoint expiresAt;
};

class CodeSink {
public:
    virtual ~CodeSink() = default;
    virtual void deliver(const CodeDelivery &delivery) = 0;
};

// Mailbox line: "[time] email to=<recipient> code=<code> purpose=<purpose> expires=<time>".
std::string mailboxLine(const CodeDelivery &delivery, TimePoint now);

class FileMailbox final : public CodeSink {
public:
    FileMailbox(std::string path, DevLog &log, Clock clock = systemClock());
    void deliver(const CodeDelivery &delivery) override;

private:
    std::string _path;
    DevLog &_log;
    Clock _clock;
};

}  // namespace vantrel::devstack
