#include "firebird/error.h"

#include "core/win1252.h"

#include <QStringDecoder>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

namespace sorvanti::firebird {

namespace {

// Whether an ISC code says that the link to the database is gone.
bool isConnectionLossCode(long code) noexcept
{
    static constexpr long kLoss[] = {
        isc_network_error, isc_net_read_err, isc_net_write_err,   isc_lost_db_connection,    isc_conn_lost,
        isc_shutdown,      isc_att_shutdown, isc_net_connect_err, isc_net_event_connect_err, isc_shutinprog,
        isc_bad_db_handle,
    };
    return std::find(std::begin(kLoss), std::end(kLoss), code) != std::end(kLoss);
}

// Removes blanks, line breaks and full stops from the end of a message.
QString trimMessageEnd(QString message)
{
    const auto dropped = [](QChar c) { return c == QLatin1Char('.') || c.isSpace() || c.unicode() < 0x20; };
    while (!message.isEmpty() && dropped(message.back()))
        message.chop(1);
    return message;
}

// Text of a client message: UTF-8 when valid, WIN1252 otherwise.
QString clientText(QByteArrayView bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString decoded = utf8.decode(bytes);
    if (!utf8.hasError())
        return decoded;
    // Messages the server takes from a WIN1252 database (exception texts,
    // names) arrive in that set.
    return win1252::decode(bytes.data(), bytes.size());
}

QByteArray formatted(api::IStatus* status)
{
    // formatStatus cuts the whole text to the buffer, and each of its parts
    // to one byte less; a text that reaches size - 1 may have been cut, so
    // the buffer grows until the text ends short of that.
    constexpr std::size_t kLimit = 1u << 20;
    std::vector<char> buffer(1024);
    for (;;) {
        const unsigned length =
            master()->getUtilInterface()->formatStatus(buffer.data(), unsigned(buffer.size()), status);
        if (std::size_t(length) + 1 < buffer.size() || buffer.size() >= kLimit)
            return QByteArray(buffer.data(), qsizetype(std::min<std::size_t>(length, buffer.size())));
        buffer.assign(buffer.size() * 4, 0);
    }
}

std::vector<long> errorCodes(api::IStatus* status)
{
    std::vector<long> codes;
    if (!(status->getState() & api::IStatus::STATE_ERRORS))
        return codes;
    // Clusters of (kind, value...); the isc_arg_gds ones name errors.
    for (const intptr_t* v = status->getErrors(); v && *v != isc_arg_end; v += (*v == isc_arg_cstring) ? 3 : 2) {
        if (*v == isc_arg_gds)
            codes.push_back(long(v[1]));
    }
    return codes;
}

} // namespace

SqlError translate(api::IStatus* status)
{
    std::vector<long> codes = errorCodes(status);
    char state[6] = {};
    fb_sqlstate(state, status->getErrors());
    const bool lost = std::any_of(codes.begin(), codes.end(), isConnectionLossCode);
    return SqlError(trimMessageEnd(clientText(formatted(status))), std::move(codes),
                    QString::fromLatin1(state, qsizetype(strnlen(state, sizeof state))), lost);
}

} // namespace sorvanti::firebird
