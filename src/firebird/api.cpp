/*
 * Obtains the Firebird client's master interface once and creates status objects from it.
 */
#include "firebird/api.h"

namespace sorvanti::firebird {

api::IMaster* master() noexcept
{
    static api::IMaster* const instance = api::fb_get_master_interface();
    return instance;
}

Status::Status()
    : m_status(master()->getStatus())
    , m_wrapper(m_status.get())
{
}

} // namespace sorvanti::firebird
