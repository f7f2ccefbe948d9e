#include "app/account/contacts_state.h"

namespace vantrel {

ContactsState::ContactsState(const Session &session)
    : _emailVerified(session.emailVerified)
    , _emailConfirmationRequired(session.emailConfirmationRequired)
    , _phone(session.phone)
    , _phoneVerified(session.phoneVerified) {}

}  // namespace vantrel
