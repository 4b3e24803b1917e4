#pragma once

#include "dataset/dataset.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>

namespace sorvanti {

class Field;

/// The link between a data set and what shows it; passes on the data set's
/// data-change notification.
class DataSource final : public QObject
{
    Q_OBJECT

public:
    DataSource(QObject* owner, const QString& name);

    DataSet* dataSet() const noexcept { return m_dataSet; }
    void setDataSet(DataSet* dataSet);
    bool autoEdit() const noexcept { return m_autoEdit; }
    void setAutoEdit(bool on) { m_autoEdit = on; }
    bool enabled() const noexcept { return m_enabled; }
    void setEnabled(bool on) { m_enabled = on; }
    DataSetState state() const { return m_dataSet ? m_dataSet->state() : DataSetState::Inactive; }

signals:
    /// Sender is this data source; field is the changed field, or null.
    void dataChange(QObject* sender, sorvanti::Field* field);

private:
    QPointer<DataSet> m_dataSet;
    QMetaObject::Connection m_link;
    bool m_autoEdit = true;
    bool m_enabled = true;
};

} // namespace sorvanti
