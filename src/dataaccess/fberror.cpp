/*
 * Turns failures reported by the Firebird client into ESQLError exceptions. A caught client
 * exception goes to rethrow(), and translated() builds the error from it: the formatted message,
 * the error codes of the status vector and the SQLSTATE. The codes then let callers tell a lost
 * link from an ordinary statement error.
 */
#include "dataaccess/fberror.h"

#include "core/win1252.h"
#include "dataaccess/fbapi.h"

#include <QStringDecoder>

#include <algorithm>
#include <cstring>

namespace sorvanti {

ESQLError::ESQLError(QString message, std::vector<long> codes, QString sqlState)
    : EDatabaseError(std::move(message))
    , m_codes(std::move(codes))
    , m_sqlState(std::move(sqlState))
{
}

bool ESQLError::hasCode(long code) const noexcept
{
    return std::find(m_codes.begin(), m_codes.end(), code) != m_codes.end();
}

// A loss code counts wherever it stands in the vector, since a network error may be wrapped in a
// more general one.
bool ESQLError::isConnectionLoss() const noexcept
{
    static constexpr long kLoss[] = {
        isc_network_error, isc_net_read_err,  isc_net_write_err,  isc_lost_db_connection,
        isc_conn_lost,     isc_shutdown,      isc_att_shutdown,   isc_net_connect_err,
        isc_net_event_connect_err, isc_shutinprog, isc_bad_db_handle,
    };
    return std::any_of(std::begin(kLoss), std::end(kLoss), [this](long code) { return hasCode(code); });
}

QString trimMessageEnd(QString message)
{
    // Works backwards, so only the tail is cut: "Table unknown. \n" becomes "Table unknown", while
    // stops inside the text stay.
    qsizetype end = message.size();
    while (end > 0) {
        const QChar c = message.at(end - 1);
        if (c == QLatin1Char('.') || c.isSpace() || c.unicode() < 0x20)
            --end;
        else
            break;
    }
    message.truncate(end);
    return message;
}

QString clientText(const char* text, qsizetype length)
{
    // Stateless makes an incomplete sequence at the end an error too, so such text falls back to
    // WIN1252.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = utf8.decode(QByteArrayView(text, length));
    if (!utf8.hasError())
        return decoded;
    return win1252::decode(text, length);
}

namespace fb {

api::IMaster* master()
{
    static api::IMaster* const instance = api::fb_get_master_interface();
    return instance;
}

Status::Status()
    : m_status(master()->getStatus())
    , m_wrapper(m_status.get())
{
}

std::exception_ptr translated(const api::FbException& error)
{
    api::IStatus* status = error.getStatus();
    // The client cuts a message to the buffer it is given; grow until it fits.
    std::vector<char> buffer(1024);
    for (;;) {
        const unsigned length = master()->getUtilInterface()->formatStatus(buffer.data(), unsigned(buffer.size()), status);
        // A message that fills the buffer may have been cut, so the size grows from 1024 to 4096,
        // 16384 and at last 65536 bytes, where the text is taken as it is.
        if (length + 1 < buffer.size() || buffer.size() >= 64 * 1024) {
            buffer.resize(std::min<size_t>(length, buffer.size()));
            break;
        }
        buffer.resize(buffer.size() * 4);
    }

    std::vector<long> codes;
    if (status->getState() & api::IStatus::STATE_ERRORS) {
        // Vector of (code kind, value...) clusters; the isc_arg_gds ones name errors.
        const intptr_t* v = status->getErrors();
        while (v && *v != isc_arg_end) {
            const intptr_t kind = v[0];
            if (kind == isc_arg_gds)
                codes.push_back(long(v[1]));
            // A counted string takes three slots (kind, length, pointer), other clusters two; a
            // wrong step would read a value as a kind.
            v += (kind == isc_arg_cstring) ? 3 : 2;
        }
    }
    // Five characters of SQLSTATE and a terminating zero.
    char state[6] = {};
    fb_sqlstate(state, status->getErrors());
    return std::make_exception_ptr(ESQLError(trimMessageEnd(clientText(buffer.data(), qsizetype(buffer.size()))),
                                             std::move(codes),
                                             QString::fromLatin1(state, qsizetype(strnlen(state, sizeof state)))));
}

void rethrow(const api::FbException& error)
{
    std::rethrow_exception(translated(error));
}

} // namespace fb

} // namespace sorvanti
