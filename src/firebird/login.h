#pragma once

// The abandonable login: the client's attach (or create) call runs on a
// thread of its own, which the caller can give up on and never waits for
// again.

#include "core/secret.h"
#include "firebird/api.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>

namespace sorvanti::firebird {

struct LoginRequest
{
    /// The database as the client takes it, UTF-8.
    QByteArray path;
    Secret parameters;
    bool create = false;
    /// "host" or "host/port" of a server's database, for the messages and
    /// the bound on stuck logins; empty for a file of the embedded engine.
    QString server;
    /// The client's connect timeout the parameters carry (0: none).
    int connectTimeoutSeconds = 0;
};

/// Makes the attachment on a thread of its own and waits for it at most
/// limit, or until *cancelled (polled; may be null) turns true. A server that
/// stalls part-way through the login would hold the client's call for good:
/// such an attempt is given up, and its thread freed by shutting down the
/// socket it waits on; should that fail, the thread, once it ever returns,
/// detaches what it got and ends. Nothing waits for it again, and while one
/// attempt given up on a server is still inside the client, a login to that
/// server fails at once. A file of the embedded engine is always waited for:
/// the engine holds locks shared with other processes while inside the call.
/// The login ends with a round trip to the server, so
/// an attachment is only returned once the server answers requests on it.
/// Throws SqlError: the client's message for a failed login, "operation was
/// cancelled" when cancelled, and for a server that did not answer in time
/// or a previous attempt still stuck, a message of the program's own.
Ref<api::IAttachment> login(LoginRequest request, std::chrono::milliseconds limit, const std::atomic<bool>* cancelled);

} // namespace sorvanti::firebird
