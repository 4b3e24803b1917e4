#pragma once

// The abandonable login: the client's attach (or create) call runs on a
// thread of its own, which the caller can give up on and never waits for
// again.

#include "core/secret.h"
#include "firebird/api.h"

#include <QByteArray>

#include <atomic>
#include <chrono>

namespace sorvanti::firebird {

struct LoginRequest
{
    /// The database as the client takes it, UTF-8.
    QByteArray path;
    Secret parameters;
    bool create = false;
};

/// No limit for login(): only the client's own connect timeout ends it.
inline constexpr std::chrono::milliseconds kNoLimit = std::chrono::milliseconds::max();

/// Makes the attachment on a thread of its own and waits for it at most
/// limit, or until *cancelled (polled; may be null) turns true. A peer that
/// stalls part-way through the login holds the client's call for good, so
/// such an attempt is given up: this throws ESQLError ("connection rejected
/// by remote interface" when out of time, "operation was cancelled" when
/// cancelled), and the thread, should it ever return, detaches what it got
/// and ends. The login ends with a round trip to the server, so an attachment
/// is only returned once the server answers requests on it. Throws ESQLError
/// with the client's message for a failed login.
Ref<api::IAttachment> login(LoginRequest request, std::chrono::milliseconds limit, const std::atomic<bool>* cancelled);

} // namespace sorvanti::firebird
