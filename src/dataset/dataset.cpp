/*
 * Keeps the list of fields that a data set shows, finds them by name and raises errors that carry
 * the component's name. Fields enter and leave the list through Field::setDataSet, which changes
 * the field's back pointer and this list together. How rows are opened, closed and read is left to
 * subclasses.
 */
#include "dataset/dataset.h"

#include "core/exceptions.h"
#include "dataset/field.h"

#include <algorithm>

namespace sorvanti {

DataSet::DataSet(QObject* owner, const QString& name)
    : QObject(owner)
{
    setObjectName(name);
}

// The loop walks a copy because setDataSet(nullptr) calls back into detachField, which erases from
// m_fields.
DataSet::~DataSet()
{
    // The fields belong to the window and may outlive the data set.
    for (Field* field : std::vector<Field*>(m_fields))
        field->setDataSet(nullptr);
}

void DataSet::setActive(bool active)
{
    if (active)
        open();
    else
        close();
}

Field* DataSet::findField(QStringView name) const
{
    for (Field* field : m_fields) {
        if (QStringView(field->fieldName()).compare(name, Qt::CaseInsensitive) == 0)
            return field;
    }
    return nullptr;
}

Field* DataSet::fieldByName(QStringView name) const
{
    if (Field* field = findField(name))
        return field;
    error(QStringLiteral("Field '%1' not found").arg(name));
}

// The default for data sets that don't override it: writing is refused, whatever the field.
void DataSet::setFieldValue(Field&, const Value&)
{
    error(QStringLiteral("Cannot modify a read-only dataset"));
}

void DataSet::setFormatSettings(const regional::FormatSettings& formats)
{
    if (m_formats == formats)
        return;
    // Stored before the signal, so that listeners asking for the formats get the new ones.
    m_formats = formats;
    emit formatSettingsChanged();
}

void DataSet::error(const QString& message) const
{
    if (objectName().isEmpty())
        throw EDatabaseError(message);
    throw EDatabaseError(objectName() + QStringLiteral(": ") + message);
}

void DataSet::checkActive() const
{
    if (!active())
        error(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

void DataSet::checkInactive() const
{
    if (active())
        error(QStringLiteral("Cannot perform this operation on an open dataset"));
}

void DataSet::attachField(Field* field)
{
    // A field already listed is not added again, so the list holds no duplicates.
    if (std::find(m_fields.begin(), m_fields.end(), field) == m_fields.end())
        m_fields.push_back(field);
}

void DataSet::detachField(Field* field)
{
    m_fields.erase(std::remove(m_fields.begin(), m_fields.end(), field), m_fields.end());
}

} // namespace sorvanti
