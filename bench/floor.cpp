#include "floor.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wpedantic"
#include <firebird/Interface.h>
#include <ibase.h>
#pragma GCC diagnostic pop

#include <cstring>
#include <stdexcept>
#include <vector>

namespace bench {

namespace {

using namespace Firebird;

IMaster* master()
{
    static IMaster* m = fb_get_master_interface();
    return m;
}

std::runtime_error failure(const FbException& e)
{
    char text[1024];
    master()->getUtilInterface()->formatStatus(text, sizeof text, e.getStatus());
    return std::runtime_error(text);
}

/// Releases a reference-counted client object unless the call that ends it
/// (close, free, commit) already did.
template <class T>
struct Held
{
    T* p = nullptr;
    ~Held()
    {
        if (p)
            p->release();
    }
    T* operator->() const { return p; }
};

struct Column
{
    unsigned offset = 0;
    unsigned nullOffset = 0;
};

} // namespace

struct Floor::Impl
{
    IStatus* status = master()->getStatus();
    ThrowStatusWrapper st{status};
    IAttachment* attachment = nullptr;

    ~Impl()
    {
        close();
        status->dispose();
    }

    void close() noexcept
    {
        if (!attachment)
            return;
        try {
            attachment->detach(&st);
        } catch (...) {
            attachment->release();
        }
        attachment = nullptr;
    }
};

Floor::Floor(const QString& database, const QString& user, const QString& password, const QByteArray& charset)
    : m_impl(std::make_unique<Impl>())
{
    ThrowStatusWrapper& st = m_impl->st;
    try {
        IXpbBuilder* dpb = master()->getUtilInterface()->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0);
        const QByteArray u = user.toUtf8();
        const QByteArray p = password.toUtf8();
        dpb->insertTag(&st, isc_dpb_utf8_filename);
        dpb->insertBytes(&st, isc_dpb_user_name, u.constData(), unsigned(u.size()));
        dpb->insertBytes(&st, isc_dpb_password, p.constData(), unsigned(p.size()));
        dpb->insertString(&st, isc_dpb_lc_ctype, charset.constData());
        dpb->insertInt(&st, isc_dpb_sql_dialect, 3);
        IProvider* provider = master()->getDispatcher();
        try {
            m_impl->attachment = provider->attachDatabase(&st, database.toUtf8().constData(), dpb->getBufferLength(&st),
                                                          dpb->getBuffer(&st));
        } catch (...) {
            provider->release();
            dpb->dispose();
            throw;
        }
        provider->release();
        dpb->dispose();
    } catch (const FbException& e) {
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
    ThrowStatusWrapper& st = m_impl->st;
    IAttachment* att = m_impl->attachment;
    if (!att)
        throw std::runtime_error("not attached");
    FloorResult result;
    try {
        IXpbBuilder* tpb = master()->getUtilInterface()->getXpbBuilder(&st, IXpbBuilder::TPB, nullptr, 0);
        tpb->insertTag(&st, isc_tpb_read);
        tpb->insertTag(&st, isc_tpb_read_committed);
        tpb->insertTag(&st, isc_tpb_rec_version);
        tpb->insertTag(&st, isc_tpb_nowait);
        Held<ITransaction> tra{att->startTransaction(&st, tpb->getBufferLength(&st), tpb->getBuffer(&st))};
        tpb->dispose();

        Held<IStatement> stmt{att->prepare(&st, tra.p, 0, sql.constData(), 3, IStatement::PREPARE_PREFETCH_METADATA)};

        // The pattern as a varying text of its own length, in the described
        // character set, as the program binds it.
        Held<IMessageMetadata> described{stmt->getInputMetadata(&st)};
        Held<IMetadataBuilder> builder{described->getBuilder(&st)};
        builder->setType(&st, 0, SQL_VARYING + 1);
        builder->setLength(&st, 0, unsigned(std::max<qsizetype>(pattern.size(), 1)));
        builder->setCharSet(&st, 0, described->getCharSet(&st, 0));
        Held<IMessageMetadata> inMeta{builder->getMetadata(&st)};
        std::vector<unsigned char> in(inMeta->getMessageLength(&st), 0);
        const auto length = static_cast<unsigned short>(pattern.size());
        std::memcpy(in.data() + inMeta->getOffset(&st, 0), &length, sizeof length);
        std::memcpy(in.data() + inMeta->getOffset(&st, 0) + sizeof length, pattern.constData(), std::size_t(pattern.size()));

        Held<IMessageMetadata> outMeta{stmt->getOutputMetadata(&st)};
        std::vector<unsigned char> out(outMeta->getMessageLength(&st), 0);
        Column cols[5];
        const char* const names[5] = {"ID_PAGAMENTOS", "ID_CLIENTE", "DATA", "VALOR", "NOME"};
        const unsigned count = outMeta->getCount(&st);
        for (int c = 0; c < 5; ++c) {
            unsigned i = 0;
            while (i < count && std::strcmp(outMeta->getAlias(&st, i), names[c]) != 0)
                ++i;
            if (i == count)
                throw std::runtime_error(std::string("no column ") + names[c]);
            cols[c] = {outMeta->getOffset(&st, i), outMeta->getNullOffset(&st, i)};
        }

        Held<IResultSet> cursor{stmt->openCursor(&st, tra.p, inMeta.p, in.data(), outMeta.p, 0)};
        const unsigned char* row = out.data();
        auto null = [row](const Column& c) { return *reinterpret_cast<const short*>(row + c.nullOffset) != 0; };
        std::uint64_t sum = 0;
        std::int64_t payload = 0;
        while (cursor->fetchNext(&st, out.data()) == IStatus::RESULT_OK) {
            ++result.rows;
            payload += 20;
            for (int c = 0; c < 3; ++c) {
                if (!null(cols[c])) {
                    std::int32_t v;
                    std::memcpy(&v, row + cols[c].offset, sizeof v);
                    sum += std::uint32_t(v);
                }
            }
            if (!null(cols[3])) {
                std::int64_t v;
                std::memcpy(&v, row + cols[3].offset, sizeof v);
                sum += std::uint64_t(v);
            }
            if (!null(cols[4])) {
                std::uint16_t l;
                std::memcpy(&l, row + cols[4].offset, sizeof l);
                payload += l;
                sum += l;
                if (l > 0)
                    sum += static_cast<unsigned char>(row[cols[4].offset + 2 + l - 1]);
            }
        }
        result.checksum = sum;
        result.payloadBytes = payload;
        cursor->close(&st);
        cursor.p = nullptr;
        stmt->free(&st);
        stmt.p = nullptr;
        tra->commit(&st);
        tra.p = nullptr;
    } catch (const FbException& e) {
        throw failure(e);
    }
    return result;
}

} // namespace bench
