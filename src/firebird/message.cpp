/*
 * Builds the input message of a prepared statement in two passes over the values. The first
 * retypes each parameter through a metadata builder to match the value given, encoding the texts
 * as it goes. The finished layout then sizes a zeroed buffer, and the second pass copies each
 * value and its null flag to the offsets that layout reports. Both passes test the same variant
 * alternatives, so a type added to one needs its twin in the other.
 */
#include "firebird/message.h"

#include "core/exceptions.h"
#include "firebird/cursor.h"

#include <algorithm>
#include <cstring>

namespace sorvanti::firebird {

// Needs metadata to be set first. The zero fill also leaves the data bytes of a NULL parameter at
// zero, as nothing else writes them.
void Message::allocate()
{
    Status st;
    buffer.assign(metadata->getMessageLength(&st), 0);
}

Message inputMessage(api::IStatement* statement, const std::vector<SqlValue>& values, const QString& charset)
{
    Status st;
    Ref<api::IMessageMetadata> described(statement->getInputMetadata(&st));
    const unsigned count = described->getCount(&st);
    // Past this check, i indexes values, texts and the described parameters alike.
    if (count != values.size())
        throw DatabaseError(
            QStringLiteral("The statement takes %1 parameters, %2 were given").arg(count).arg(values.size()));

    // Retyping a parameter keeps its described length: each fixed-size
    // type sets its own, or a NUMERIC(4,2) slot would take 8 bytes.
    Ref<api::IMetadataBuilder> builder(described->getBuilder(&st));
    // Encoded once and kept by parameter index: the first pass takes the lengths from here, the
    // second the bytes.
    std::vector<QByteArray> texts(count);
    for (unsigned i = 0; i < count; ++i) {
        const SqlValue& v = values[i];
        if (std::holds_alternative<std::int32_t>(v)) {
            // The low bit of a type code marks it nullable, here and in the branches below.
            builder->setType(&st, i, SQL_LONG + 1);
            builder->setLength(&st, i, sizeof(std::int32_t));
            builder->setScale(&st, i, 0);
        } else if (std::holds_alternative<std::int64_t>(v)) {
            builder->setType(&st, i, SQL_INT64 + 1);
            builder->setLength(&st, i, sizeof(std::int64_t));
            builder->setScale(&st, i, 0);
        } else if (auto d = std::get_if<Decimal>(&v)) {
            builder->setType(&st, i, SQL_INT64 + 1);
            builder->setLength(&st, i, sizeof(std::int64_t));
            // The client counts decimals as a negative exponent: 12.34 held as scaled 1234 with
            // scale 2 is declared with scale -2.
            builder->setScale(&st, i, -d->scale);
        } else if (std::holds_alternative<QDate>(v)) {
            builder->setType(&st, i, SQL_TYPE_DATE + 1);
            builder->setLength(&st, i, sizeof(ISC_DATE));
        } else if (std::holds_alternative<double>(v)) {
            builder->setType(&st, i, SQL_DOUBLE + 1);
            builder->setLength(&st, i, sizeof(double));
        } else if (std::holds_alternative<QString>(v) || std::holds_alternative<QByteArray>(v)) {
            texts[i] = std::holds_alternative<QString>(v) ? encodeText(std::get<QString>(v), charset)
                                                          : std::get<QByteArray>(v);
            // The message gives a text's length in 16 bits: a longer one
            // would reach the server cut to its length modulo 65536.
            if (texts[i].size() > kMaxParameterBytes)
                throw ConversionError(
                    QStringLiteral("The text is too long for a statement parameter: %1 bytes, at most %2")
                        .arg(texts[i].size())
                        .arg(kMaxParameterBytes));
            // Without the nullable bit, so that one comparison below serves nullable and NOT NULL
            // parameters.
            const unsigned describedType = described->getType(&st, i) & ~1u;
            const unsigned describedCharset = described->getCharSet(&st, i);
            builder->setType(&st, i, SQL_VARYING + 1);
            // The whole text travels; a server column too short for it says so.
            builder->setLength(&st, i, unsigned(std::max<qsizetype>(texts[i].size(), 1)));
            if (describedType == SQL_VARYING || describedType == SQL_TEXT)
                builder->setCharSet(&st, i, describedCharset);
        } else {
            // NULL keeps the described type; only the null flag is set.
            builder->setType(&st, i, described->getType(&st, i) | 1u);
        }
    }

    Message message;
    // Offsets come from this final layout, not the described one, since changed lengths move the
    // fields after them.
    message.metadata.reset(builder->getMetadata(&st));
    message.allocate();
    api::IMessageMetadata* meta = message.metadata.get();
    for (unsigned i = 0; i < count; ++i) {
        const SqlValue& v = values[i];
        unsigned char* data = message.data() + meta->getOffset(&st, i);
        short null = 0;
        if (auto p = std::get_if<std::int32_t>(&v)) {
            std::memcpy(data, p, sizeof *p);
        } else if (auto q = std::get_if<std::int64_t>(&v)) {
            std::memcpy(data, q, sizeof *q);
        } else if (auto d = std::get_if<Decimal>(&v)) {
            std::memcpy(data, &d->scaled, sizeof d->scaled);
        } else if (auto date = std::get_if<QDate>(&v)) {
            const ISC_DATE value = daysFromDate(*date);
            std::memcpy(data, &value, sizeof value);
        } else if (auto f = std::get_if<double>(&v)) {
            std::memcpy(data, f, sizeof *f);
        } else if (std::holds_alternative<QString>(v) || std::holds_alternative<QByteArray>(v)) {
            // The cast loses nothing, as the first pass refused longer texts. A varying field is
            // this two-byte length and then the bytes: "abc" gives 3 and three bytes, an empty
            // text gives 0 and none.
            const auto length = static_cast<std::uint16_t>(texts[i].size());
            std::memcpy(data, &length, sizeof length);
            std::memcpy(data + sizeof length, texts[i].constData(), std::size_t(texts[i].size()));
        } else {
            null = -1;
        }
        // The flag is 0 for a value and -1 for NULL.
        std::memcpy(message.data() + meta->getNullOffset(&st, i), &null, sizeof null);
    }
    return message;
}

} // namespace sorvanti::firebird
