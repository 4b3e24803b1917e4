/*
 * Passes one data set's change signal on with this object as sender, unless disabled. The old
 * connection is cut before a new one is made, so only the current data set is heard.
 */
#include "dataset/datasource.h"

namespace sorvanti {

DataSource::DataSource(QObject* owner, const QString& name)
    : QObject(owner)
{
    setObjectName(name);
}

void DataSource::setDataSet(DataSet* dataSet)
{
    if (dataSet == m_dataSet)
        return;
    disconnect(m_link);
    m_dataSet = dataSet;
    if (m_dataSet) {
        m_link = connect(m_dataSet, &DataSet::dataChange, this, [this](Field* field) {
            if (m_enabled)
                emit dataChange(this, field);
        });
    }
}

} // namespace sorvanti
