#pragma once

#include "dataset/field.h"
#include "dataset/value.h"
#include "regional/formatsettings.h"

#include <QObject>
#include <QStringView>

#include <vector>

namespace sorvanti {

enum class DataSetState : std::uint8_t { Inactive, Browse, Edit, Insert };

/// What the server query and the in-memory result set have in common: a list
/// of persistent fields, a current row and the formats of its texts.
class DataSet : public QObject
{
    Q_OBJECT

public:
    DataSet(QObject* owner, const QString& name);
    ~DataSet() override;

    virtual bool active() const = 0;
    virtual void open() = 0;
    virtual void close() = 0;
    void setActive(bool active);
    virtual DataSetState state() const { return active() ? DataSetState::Browse : DataSetState::Inactive; }

    const std::vector<Field*>& fields() const noexcept { return m_fields; }
    /// The field of that name, matched without regard to case; null if none.
    Field* findField(QStringView name) const;
    /// As findField, but a missing field is an error.
    Field* fieldByName(QStringView name) const;

    virtual Value fieldValue(const Field& field) const = 0;
    virtual void setFieldValue(Field& field, const Value& value);

    const regional::FormatSettings& formatSettings() const noexcept { return m_formats; }
    void setFormatSettings(const regional::FormatSettings& formats);

    /// Throws EDatabaseError with this component's name before the message.
    [[noreturn]] void error(const QString& message) const;

signals:
    /// The data link's notification: opened, current row moved, row put into
    /// editing, a field of the edited row changed (field set), posted,
    /// cancelled, inserted, appended, deleted, rows read again. Never on
    /// close and never on a failed open.
    void dataChange(sorvanti::Field* field);
    void formatSettingsChanged();

protected:
    void checkActive() const;
    void checkInactive() const;

private:
    friend class Field;
    void attachField(Field* field);
    void detachField(Field* field);

    std::vector<Field*> m_fields;
    regional::FormatSettings m_formats;
};

} // namespace sorvanti
