/*
 * Builds a Waits from the defaults, then overrides single fields from a comma-separated list in
 * one environment variable; an item that cannot be used is skipped and changes nothing.
 */
#include "payments/waits.h"

#include "firebird/attachment.h"

#include <QByteArrayList>
#include <QtGlobal>

namespace sorvanti::payments {

// Stops the build when the default login timeout and the attachment code's constant drift apart.
static_assert(Waits{}.connectTimeoutSeconds == firebird::kConnectTimeoutSeconds);

Waits Waits::fromEnvironment()
{
    Waits waits;
    const QByteArray setting = qgetenv("SORVANTI_TEST_TIMING");
    for (const QByteArray& item : setting.split(',')) {
        const qsizetype equals = item.indexOf('=');
        if (equals < 0)
            continue;
        const QByteArray name = item.left(equals).trimmed();
        bool ok = false;
        const int value = item.mid(equals + 1).trimmed().toInt(&ok);
        if (!ok || value < 0)
            continue;
        const std::chrono::milliseconds ms(value);
        // "connect=0" therefore keeps the default, while zero is accepted for the other names.
        if (name == "connect" && value > 0)
            waits.connectTimeoutSeconds = value;
        else if (name == "cancel")
            waits.cancelGrace = ms;
        else if (name == "fetch-cancel")
            waits.fetchCancelGrace = ms;
        else if (name == "progress-delay")
            waits.progressDelay = ms;
        else if (name == "progress-interval")
            waits.progressInterval = ms;
    }
    return waits;
}

} // namespace sorvanti::payments
