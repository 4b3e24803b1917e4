#include "firebird/parameterblock.h"

#include "core/exceptions.h"
#include "firebird/api.h"

#include <QScopeGuard>

namespace sorvanti::firebird {

namespace {

void fillParameters(Status& st, api::IXpbBuilder* dpb, const AttachOptions& options, LoginPurpose purpose)
{
    // Every text of the block is UTF-8, so names and passwords reach the
    // server alike whatever the system's locale.
    dpb->insertTag(&st, isc_dpb_utf8_filename);
    const QByteArray user = options.user.toUtf8();
    // Named even when empty: the client must not fall back on ISC_USER or
    // ISC_PASSWORD from the environment.
    dpb->insertBytes(&st, isc_dpb_user_name, user.constData(), unsigned(user.size()));
    if (!options.role.isEmpty()) {
        const QByteArray role = options.role.toUtf8();
        dpb->insertBytes(&st, isc_dpb_sql_role_name, role.constData(), unsigned(role.size()));
    }
    const QByteArray charset = options.charset.toLatin1();
    if (!charset.isEmpty())
        dpb->insertString(&st, isc_dpb_lc_ctype, charset.constData());
    dpb->insertInt(&st, isc_dpb_sql_dialect, options.dialect);
    if (options.connectTimeoutSeconds > 0)
        dpb->insertInt(&st, isc_dpb_connect_timeout, options.connectTimeoutSeconds);
    // Each kind through its one provider, and no login for what is neither:
    // the client's default list ends with a server on this machine, which it
    // sends the login to when the embedded engine cannot open the file (or
    // there is none), and waits out its answer.
    switch (databaseKind(options.database)) {
    case DatabaseKind::LocalFile: dpb->insertString(&st, isc_dpb_config, "Providers=Engine12"); break;
    case DatabaseKind::Server: dpb->insertString(&st, isc_dpb_config, "Providers=Remote"); break;
    case DatabaseKind::Nothing: throw DatabaseError(QStringLiteral("O local do banco de dados não foi indicado"));
    }
    if (purpose == LoginPurpose::Create) {
        dpb->insertInt(&st, isc_dpb_set_db_sql_dialect, options.dialect);
        if (!charset.isEmpty())
            dpb->insertString(&st, isc_dpb_set_db_charset, charset.constData());
        dpb->insertInt(&st, isc_dpb_page_size, 8192);
        dpb->insertInt(&st, isc_dpb_force_write, 0);
        if (options.pageBuffers > 0)
            dpb->insertInt(&st, isc_dpb_set_page_buffers, options.pageBuffers);
    }
}

} // namespace

Secret parameterBlock(const AttachOptions& options, LoginPurpose purpose)
{
    Status st;
    Owned<api::IXpbBuilder> dpb(master()->getUtilInterface()->getXpbBuilder(&st, api::IXpbBuilder::DPB, nullptr, 0));
    // Wiped before it goes, in case it ever held the password.
    const auto wipeBuffer = qScopeGuard([&dpb]() noexcept {
        try {
            Status wiping;
            if (const unsigned char* buffer = dpb->getBuffer(&wiping))
                wipe(const_cast<unsigned char*>(buffer), dpb->getBufferLength(&wiping));
        } catch (...) {
        }
    });
    fillParameters(st, dpb.get(), options, purpose);
    const QByteArrayView password = options.password;
    // An item's length is one byte; a longer password goes through the
    // builder, whose own error the user then sees.
    if (password.size() > 255) {
        dpb->insertBytes(&st, isc_dpb_password, password.data(), unsigned(password.size()));
        return Secret::fromUtf8(QByteArrayView(dpb->getBuffer(&st), qsizetype(dpb->getBufferLength(&st))));
    }
    const unsigned char item[2] = {isc_dpb_password, static_cast<unsigned char>(password.size())};
    return Secret::concat(
        {QByteArrayView(dpb->getBuffer(&st), qsizetype(dpb->getBufferLength(&st))), QByteArrayView(item, 2), password});
}

} // namespace sorvanti::firebird
