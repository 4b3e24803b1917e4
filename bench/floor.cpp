/*
 * Attaches to a database through the client library, runs one query at a time and reduces its rows
 * to counts and a checksum. The constructor attaches; each run() opens its own transaction,
 * prepares, binds the pattern, walks the cursor and commits; detach() or the destructor ends the
 * attachment. These steps share the one status object in Impl, so calls on one object must not
 * overlap. Client errors leave as std::runtime_error with translated text, and run() after
 * detach() throws as well.
 */
#include "floor.h"

// The floor talks to the client library itself, beside the program's layer;
// only the layer's holders and error text are borrowed from it.
#include "core/secret.h"
#include "firebird/api.h"
#include "firebird/error.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace bench {

namespace {

namespace fb = sorvanti::firebird;
namespace api = sorvanti::firebird::api;

std::runtime_error failure(const api::FbException& e)
{
    return std::runtime_error(fb::translate(e).message().toStdString());
}

// Byte positions in the output message, looked up once before fetching so that the row loop makes
// no metadata calls.
struct Column
{
    unsigned offset = 0;
    unsigned nullOffset = 0;
};

} // namespace

struct Floor::Impl
{
    fb::Status st;
    fb::Ref<api::IAttachment> attachment;

    // Closing happens in the body because detach needs st, and members are destroyed only after
    // it.
    ~Impl() { close(); }

    // Both outcomes leave the holder empty, so a second call returns at once. A successful detach
    // releases the interface itself, hence forget(); after a failed one the reference is still
    // held and reset() drops it.
    void close() noexcept
    {
        if (!attachment)
            return;
        try {
            attachment->detach(&st);
            attachment.forget();
        } catch (...) {
            attachment.reset();
        }
    }
};

Floor::Floor(const QString& database, const QString& user, const QString& password, const QByteArray& charset)
    : m_impl(std::make_unique<Impl>())
{
    fb::Status& st = m_impl->st;
    try {
        fb::Owned<api::IXpbBuilder> dpb(
            fb::master()->getUtilInterface()->getXpbBuilder(&st, api::IXpbBuilder::DPB, nullptr, 0));
        const QByteArray u = user.toUtf8();
        QByteArray p = password.toUtf8();
        // Marks the strings of this block as UTF-8, which the toUtf8() conversions here rely on.
        dpb->insertTag(&st, isc_dpb_utf8_filename);
        dpb->insertBytes(&st, isc_dpb_user_name, u.constData(), unsigned(u.size()));
        dpb->insertString(&st, isc_dpb_lc_ctype, charset.constData());
        dpb->insertInt(&st, isc_dpb_sql_dialect, 3);
        dpb->insertBytes(&st, isc_dpb_password, p.constData(), unsigned(p.size()));
        sorvanti::wipe(p);
        fb::Ref<api::IProvider> provider(fb::master()->getDispatcher());
        // The temporary from toUtf8() lives until the whole expression ends, so its pointer holds
        // throughout the attach.
        m_impl->attachment.reset(provider->attachDatabase(&st, database.toUtf8().constData(), dpb->getBufferLength(&st),
                                                          dpb->getBuffer(&st)));
    } catch (const api::FbException& e) {
        throw failure(e);
    }
}

Floor::~Floor() = default;

void Floor::detach()
{
    m_impl->close();
}

FloorResult Floor::run(const QByteArray& sql, const QByteArray& pattern)
{
    fb::Status& st = m_impl->st;
    api::IAttachment* att = m_impl->attachment.get();
    if (!att)
        throw std::runtime_error("not attached");
    FloorResult result;
    try {
        fb::Owned<api::IXpbBuilder> tpb(
            fb::master()->getUtilInterface()->getXpbBuilder(&st, api::IXpbBuilder::TPB, nullptr, 0));
        tpb->insertTag(&st, isc_tpb_read);
        tpb->insertTag(&st, isc_tpb_read_committed);
        tpb->insertTag(&st, isc_tpb_rec_version);
        tpb->insertTag(&st, isc_tpb_nowait);
        fb::Ref<api::ITransaction> tra(att->startTransaction(&st, tpb->getBufferLength(&st), tpb->getBuffer(&st)));

        // Length 0 means the SQL text ends at its null byte; 3 is the dialect, the same as set at
        // attach. Prefetching brings the metadata along with the prepare.
        fb::Ref<api::IStatement> stmt(
            att->prepare(&st, tra.get(), 0, sql.constData(), 3, api::IStatement::PREPARE_PREFETCH_METADATA));

        // The pattern as a varying text of its own length, in the described
        // character set, as the program binds it.
        fb::Ref<api::IMessageMetadata> described(stmt->getInputMetadata(&st));
        fb::Ref<api::IMetadataBuilder> builder(described->getBuilder(&st));
        // The added 1 marks the field as nullable. Its null flag stays 0, meaning not null,
        // because the buffer starts zeroed.
        builder->setType(&st, 0, SQL_VARYING + 1);
        builder->setLength(&st, 0, unsigned(std::max<qsizetype>(pattern.size(), 1)));
        builder->setCharSet(&st, 0, described->getCharSet(&st, 0));
        fb::Ref<api::IMessageMetadata> inMeta(builder->getMetadata(&st));
        std::vector<unsigned char> in(inMeta->getMessageLength(&st), 0);
        const auto length = static_cast<unsigned short>(pattern.size());
        // A varying value is a two-byte length followed by the text: "%ANA%" puts 5 at the offset
        // and its bytes from offset + 2.
        std::memcpy(in.data() + inMeta->getOffset(&st, 0), &length, sizeof length);
        std::memcpy(in.data() + inMeta->getOffset(&st, 0) + sizeof length, pattern.constData(),
                    std::size_t(pattern.size()));

        fb::Ref<api::IMessageMetadata> outMeta(stmt->getOutputMetadata(&st));
        std::vector<unsigned char> out(outMeta->getMessageLength(&st), 0);
        Column cols[5];
        const char* const names[5] = {"ID_PAGAMENTOS", "ID_CLIENTE", "DATA", "VALOR", "NOME"};
        const unsigned count = outMeta->getCount(&st);
        for (int c = 0; c < 5; ++c) {
            unsigned i = 0;
            // Matching by alias makes the order of the select list irrelevant.
            while (i < count && std::strcmp(outMeta->getAlias(&st, i), names[c]) != 0)
                ++i;
            if (i == count)
                throw std::runtime_error(std::string("no column ") + names[c]);
            cols[c] = {outMeta->getOffset(&st, i), outMeta->getNullOffset(&st, i)};
        }

        fb::Ref<api::IResultSet> cursor(stmt->openCursor(&st, tra.get(), inMeta.get(), in.data(), outMeta.get(), 0));
        const unsigned char* row = out.data();
        auto null = [row](const Column& c) {
            short flag;
            std::memcpy(&flag, row + c.nullOffset, sizeof flag);
            return flag != 0;
        };
        std::uint64_t sum = 0;
        std::int64_t payload = 0;
        while (cursor->fetchNext(&st, out.data()) == api::IStatus::RESULT_OK) {
            ++result.rows;
            payload += 20;
            // One 32-bit read serves the first three columns because a DATE is stored as a 32-bit
            // day number.
            for (int c = 0; c < 3; ++c) {
                if (!null(cols[c])) {
                    std::int32_t v;
                    std::memcpy(&v, row + cols[c].offset, sizeof v);
                    sum += std::uint32_t(v);
                }
            }
            if (!null(cols[3])) {
                // A NUMERIC(15,2) arrives as a scaled integer: 12.34 is 1234.
                std::int64_t v;
                std::memcpy(&v, row + cols[3].offset, sizeof v);
                sum += std::uint64_t(v);
            }
            if (!null(cols[4])) {
                std::uint16_t l;
                std::memcpy(&l, row + cols[4].offset, sizeof l);
                payload += l;
                sum += l;
                // Reads the last byte of the text; with l = 3 that is offset + 4. An empty text
                // has none, and the index would fall inside the length prefix.
                if (l > 0)
                    sum += static_cast<unsigned char>(row[cols[4].offset + 2 + l - 1]);
            }
        }
        result.checksum = sum;
        result.payloadBytes = payload;
        // Cursor, statement and transaction end in the reverse of their opening. Each successful
        // call releases its interface, so forget() prevents a second release; if one throws, the
        // holders still filled do the releasing.
        cursor->close(&st);
        cursor.forget();
        stmt->free(&st);
        stmt.forget();
        tra->commit(&st);
        tra.forget();
    } catch (const api::FbException& e) {
        throw failure(e);
    }
    return result;
}

} // namespace bench
