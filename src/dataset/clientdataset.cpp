/*
 * Keeps a packet of rows from a provider in memory and lets them be browsed and edited there.
 * load() and refresh() fetch and check a packet first and install it only if that succeeds. Edits
 * of the current row gather in m_buffer and reach m_rows at post(); until then cellValue() shows
 * them for that row. Moves, inserts and refreshes settle a pending edit through checkBrowseMode(),
 * which posts a changed one and cancels an untouched one. Signals sent before and after a change
 * keep listeners in step, so their order matters.
 */
#include "dataset/clientdataset.h"

#include "core/exceptions.h"
#include "dataset/datasetprovider.h"
#include "dataset/field.h"

#include <QRegularExpression>

namespace sorvanti {

namespace {

/// The field an aggregate sums: "sum(valor)", names in any case.
QString summedFieldName(const QString& expression)
{
    static const QRegularExpression pattern(QStringLiteral(R"(^\s*sum\s*\(\s*([A-Za-z_$][A-Za-z0-9_$]*)\s*\)\s*$)"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(expression);
    // Anything but a single summed name, such as "sum(a + b)", gives an empty string, which
    // bindFields() refuses.
    return match.hasMatch() ? match.captured(1) : QString();
}

/// The packet's column of that name, matched without regard to case; -1 if none.
int packetColumn(const std::vector<PacketField>& packetFields, const QString& name)
{
    for (std::size_t i = 0; i < packetFields.size(); ++i) {
        if (packetFields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

bool typesFit(FieldType field, FieldType packet)
{
    const auto text = [](FieldType t) { return t == FieldType::String || t == FieldType::FixedChar; };
    return field == packet || (text(field) && text(packet));
}

} // namespace

ClientDataSet::ClientDataSet(QObject* owner, const QString& name)
    : DataSet(owner, name)
{
}

ClientDataSet::~ClientDataSet() = default;

DataSetProvider* ClientDataSet::provider() const
{
    QObject* owner = parent();
    if (!owner || m_providerName.isEmpty())
        return nullptr;
    // Looked up by name at each call and not kept, so no stale pointer remains when the provider
    // is renamed or destroyed.
    return owner->findChild<DataSetProvider*>(m_providerName, Qt::FindDirectChildrenOnly);
}

// Binds nothing yet: it checks the packet against the fields and collects the aggregates in the
// caller's list, so an error leaves the dataset as it was. install() does the binding.
void ClientDataSet::bindFields(const std::vector<PacketField>& packetFields, std::vector<Aggregate>& aggregates) const
{
    for (Field* field : fields()) {
        if (field->fieldKind() != FieldKind::Data)
            continue;
        const int column = packetColumn(packetFields, field->fieldName());
        if (column < 0)
            error(QStringLiteral("Field '%1' not found").arg(field->fieldName()));
        const FieldType packetType = packetFields[std::size_t(column)].type;
        if (!typesFit(field->dataType(), packetType)) {
            error(QStringLiteral("Type mismatch for field '%1', expecting: %2 actual: %3")
                      .arg(field->fieldName(), fieldTypeName(field->dataType()), fieldTypeName(packetType)));
        }
    }
    for (Field* field : fields()) {
        auto* aggregate = qobject_cast<AggregateField*>(field);
        if (!aggregate || !aggregate->active() || !m_aggregatesActive)
            continue;
        const QString summed = summedFieldName(aggregate->expression());
        const int column = summed.isEmpty() ? -1 : packetColumn(packetFields, summed);
        if (column < 0 || packetFields[std::size_t(column)].type != FieldType::FMTBcd)
            error(QStringLiteral("Invalid aggregate expression '%1' of field '%2'")
                      .arg(aggregate->expression(), aggregate->fieldName()));
        aggregates.push_back({aggregate, column});
    }
}

void ClientDataSet::open()
{
    if (active())
        return;
    load();
}

ClientDataSet::Fetched ClientDataSet::fetch() const
{
    DataSetProvider* source = provider();
    if (!source)
        error(QStringLiteral("Missing data provider or data packet"));
    Fetched fetched{source->getRecords(m_params.handedOver()), {}};
    bindFields(fetched.packet.fields, fetched.aggregates);
    return fetched;
}

void ClientDataSet::install(Fetched fetched, int current)
{
    emit aboutToReset();
    m_rows = std::move(fetched.packet.rows);
    m_aggregates = std::move(fetched.aggregates);
    for (Field* field : fields()) {
        if (field->fieldKind() == FieldKind::Data)
            field->bind(packetColumn(fetched.packet.fields, field->fieldName()));
    }
    const int count = m_rows.rowCount();
    // A row number beyond the new end falls back: 7 in a packet of five rows becomes 4, and -1
    // becomes 0.
    m_recNo = count == 0 ? -1 : std::clamp(current, 0, count - 1);
    m_bof = true;
    m_eof = count == 0;
    emit reset();
}

void ClientDataSet::load()
{
    Fetched fetched = fetch();
    // Fetching may throw, so the old state is cleared only after it. The state changes before
    // install(), so that listeners to its reset signal find Browse.
    m_buffer.clear();
    m_modified = false;
    m_state = DataSetState::Browse;
    install(std::move(fetched), 0);
    emit stateChanged(m_state);
    emit dataChange(nullptr);
}

// A pending edit is dropped, not posted. The provider is reset last, once this dataset already
// counts as closed.
void ClientDataSet::close()
{
    if (!active())
        return;
    emit aboutToReset();
    m_rows.clear();
    m_aggregates.clear();
    for (Field* field : fields())
        field->bind(-1);
    m_buffer.clear();
    m_modified = false;
    m_state = DataSetState::Inactive;
    m_recNo = -1;
    m_bof = m_eof = true;
    emit reset();
    emit stateChanged(m_state);
    if (DataSetProvider* source = provider())
        source->reset();
}

void ClientDataSet::refresh()
{
    checkActive();
    checkBrowseMode();
    // The position is kept by row number, not by content, so another record may be current if the
    // packet's order changed.
    install(fetch(), m_recNo);
    emit dataChange(nullptr);
}

void ClientDataSet::setState(DataSetState state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged(state);
}

void ClientDataSet::setCurrent(int row)
{
    const int previous = m_recNo;
    if (row == previous)
        return;
    m_recNo = row;
    emit currentRowChanged(row, previous);
    emit dataChange(nullptr);
}

void ClientDataSet::first()
{
    moveTo(0);
    m_bof = true;
}

void ClientDataSet::last()
{
    checkActive();
    // A pending edit is settled before the rows are counted, since cancelling an insert removes
    // one.
    checkBrowseMode();
    moveTo(m_rows.rowCount() - 1);
    m_eof = true;
}

void ClientDataSet::next()
{
    moveBy(1);
}

void ClientDataSet::prior()
{
    moveBy(-1);
}

void ClientDataSet::moveBy(int n)
{
    checkActive();
    checkBrowseMode();
    const int count = m_rows.rowCount();
    if (count == 0) {
        m_bof = m_eof = true;
        return;
    }
    // Wider than int, so a large n cannot overflow. With five rows, moving by 1 from row 4 gives
    // 5: m_eof is set and the row stays 4. Merely landing on the last row does not set it.
    const qint64 target = qint64(m_recNo) + n;
    m_bof = target < 0;
    m_eof = target >= count;
    setCurrent(int(std::clamp<qint64>(target, 0, count - 1)));
}

void ClientDataSet::moveTo(int row)
{
    checkActive();
    checkBrowseMode();
    const int count = m_rows.rowCount();
    if (count == 0) {
        m_bof = m_eof = true;
        return;
    }
    const int target = std::clamp(row, 0, count - 1);
    m_bof = m_eof = false;
    setCurrent(target);
}

// post() throws when a required field is empty; the caller then stops with the edit still pending.
// An untouched inserted row is removed by cancel().
void ClientDataSet::checkBrowseMode()
{
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        return;
    if (m_modified)
        post();
    else
        cancel();
}

// Needs m_recNo to be the row in question already. The buffer is filled before the state changes,
// because cellValue() reads it as soon as the state is Edit or Insert; a new row starts with
// nulls.
void ClientDataSet::beginEdit(DataSetState state)
{
    m_buffer.assign(std::size_t(m_rows.columnCount()), Value{});
    if (state == DataSetState::Edit) {
        for (int c = 0; c < m_rows.columnCount(); ++c)
            m_buffer[std::size_t(c)] = m_rows.value(m_recNo, c);
    }
    m_modified = false;
    setState(state);
}

void ClientDataSet::edit()
{
    checkActive();
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert)
        return;
    if (m_readOnly)
        error(QStringLiteral("Cannot modify a read-only dataset"));
    if (m_rows.rowCount() == 0) {
        insert();
        return;
    }
    beginEdit(DataSetState::Edit);
    emit rowChanged(m_recNo);
    emit dataChange(nullptr);
}

void ClientDataSet::insert()
{
    checkActive();
    if (m_readOnly)
        error(QStringLiteral("Cannot modify a read-only dataset"));
    // Comes first, because settling an edit may remove a row and move m_recNo, from which the
    // position is taken.
    checkBrowseMode();
    // The new row takes the current one's place and pushes it down: inserting at 2 moves the old
    // row to 3, and cancelling brings it back to 2. An empty set gives position 0 and remembers
    // -1.
    const int position = std::max(m_recNo, 0);
    m_rowBeforeInsert = m_recNo < 0 ? -1 : position;
    emit rowAboutToBeInserted(position);
    m_rows.insertRow(position);
    emit rowInserted(position);
    const int previous = m_recNo;
    m_recNo = position;
    m_bof = m_eof = false;
    beginEdit(DataSetState::Insert);
    emit currentRowChanged(m_recNo, previous);
    emit dataChange(nullptr);
}

void ClientDataSet::append()
{
    checkActive();
    if (m_readOnly)
        error(QStringLiteral("Cannot modify a read-only dataset"));
    checkBrowseMode();
    const int position = m_rows.rowCount();
    // Cancelling an append goes to the last row, not to the one that was current before it.
    m_rowBeforeInsert = position - 1;
    emit rowAboutToBeInserted(position);
    m_rows.insertRow(position);
    emit rowInserted(position);
    const int previous = m_recNo;
    m_recNo = position;
    m_bof = false;
    m_eof = true;
    beginEdit(DataSetState::Insert);
    emit currentRowChanged(m_recNo, previous);
    emit dataChange(nullptr);
}

void ClientDataSet::post()
{
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        return;
    // Checked before anything is written, so a missing value leaves the edit open and the buffer
    // whole. Fields without a column are passed over.
    for (Field* field : fields()) {
        if (field->fieldKind() == FieldKind::Data && field->required() && field->fieldNo() >= 0
            && sorvanti::isNull(m_buffer[std::size_t(field->fieldNo())])) {
            throw EDatabaseError(QStringLiteral("Field '%1' must have a value").arg(field->displayLabel()));
        }
    }
    // Every value was checked against its column as it was set, so writing
    // cannot stop halfway and leave a row or a sum half changed.
    for (int c = 0; c < m_rows.columnCount(); ++c) {
        const Value& pending = m_buffer[std::size_t(c)];
        if (!sameValue(pending, m_rows.value(m_recNo, c)))
            m_rows.setValue(m_recNo, c, pending);
    }
    // No signal may go out between emptying the buffer and leaving the edit state, as cellValue()
    // would index an empty buffer.
    m_buffer.clear();
    m_modified = false;
    setState(DataSetState::Browse);
    emit rowChanged(m_recNo);
    emit dataChange(nullptr);
}

// Needs the Insert state to have been left, for the reads its signals cause must come from m_rows.
// m_recNo still names the removed row until rowRemoved is out.
void ClientDataSet::discardInsertedRow()
{
    const int row = m_recNo;
    emit rowAboutToBeRemoved(row);
    m_rows.removeRow(row);
    emit rowRemoved(row);
    const int count = m_rows.rowCount();
    m_recNo = count == 0 ? -1 : std::clamp(m_rowBeforeInsert, 0, count - 1);
    m_bof = count == 0;
    m_eof = count == 0;
    emit currentRowChanged(m_recNo, row);
}

void ClientDataSet::cancel()
{
    if (m_state == DataSetState::Edit) {
        m_buffer.clear();
        m_modified = false;
        setState(DataSetState::Browse);
        emit rowChanged(m_recNo);
        emit dataChange(nullptr);
    } else if (m_state == DataSetState::Insert) {
        m_buffer.clear();
        m_modified = false;
        // Set directly rather than through setState(), so that stateChanged goes out only after
        // the row is gone.
        m_state = DataSetState::Browse;
        discardInsertedRow();
        emit stateChanged(m_state);
        emit dataChange(nullptr);
    }
}

void ClientDataSet::deleteRecord()
{
    checkActive();
    if (m_state == DataSetState::Insert) {
        // The new row is itself the record being deleted; cancelling removes it and no other.
        cancel();
        return;
    }
    if (m_rows.rowCount() == 0)
        error(QStringLiteral("Cannot perform this operation on an empty dataset"));
    if (m_readOnly)
        error(QStringLiteral("Cannot modify a read-only dataset"));
    if (m_state == DataSetState::Edit) {
        m_buffer.clear();
        m_modified = false;
        setState(DataSetState::Browse);
    }
    const int row = m_recNo;
    emit rowAboutToBeRemoved(row);
    m_rows.removeRow(row);
    emit rowRemoved(row);
    const int count = m_rows.rowCount();
    // The next row moves into the gap: deleting row 2 of five keeps 2, deleting row 4 goes to 3.
    m_recNo = count == 0 ? -1 : std::min(row, count - 1);
    m_bof = m_eof = count == 0;
    // Sent even when the number is unchanged, because another record now stands there.
    emit currentRowChanged(m_recNo, row);
    emit dataChange(nullptr);
}

Value ClientDataSet::cellValue(int row, const Field& field) const
{
    // The row plays no part here: the sum is taken over m_rows, so a pending edit counts only
    // after post().
    if (field.fieldKind() == FieldKind::Aggregate) {
        for (const Aggregate& aggregate : m_aggregates) {
            if (aggregate.field == &field)
                return m_rows.sum(aggregate.column);
        }
        return std::monostate{};
    }
    const int column = field.fieldNo();
    if (column < 0 || row < 0 || row >= m_rows.rowCount())
        return std::monostate{};
    if (row == m_recNo && (m_state == DataSetState::Edit || m_state == DataSetState::Insert))
        return m_buffer[std::size_t(column)];
    return m_rows.value(row, column);
}

QString ClientDataSet::cellText(int row, const Field& field, bool forEditing) const
{
    return field.textOf(cellValue(row, field), forEditing);
}

Value ClientDataSet::fieldValue(const Field& field) const
{
    return cellValue(m_recNo, field);
}

void ClientDataSet::setFieldValue(Field& field, const Value& value)
{
    checkActive();
    if (field.fieldKind() != FieldKind::Data)
        error(QStringLiteral("Field '%1' cannot be modified").arg(field.fieldName()));
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        error(QStringLiteral("Dataset not in edit or insert mode"));
    const int column = field.fieldNo();
    if (column < 0)
        error(QStringLiteral("Field '%1' not found").arg(field.fieldName()));
    // Check now that the column can take it, rather than at post.
    m_rows.checkValue(column, value);
    m_buffer[std::size_t(column)] = value;
    // Set even when the value equals the old one; leaving the row then posts instead of
    // cancelling.
    m_modified = true;
    emit rowChanged(m_recNo);
    emit dataChange(&field);
}

} // namespace sorvanti
